#pragma once
// Reading and changing a database file directly with SQLite, as another program beside ours
// would. Failures throw, so a broken fixture stops the test at once.

#include <sqlite3.h>

#include <string>
#include <vector>

namespace velmarox::testing {

class SqliteFile {
public:
    explicit SqliteFile(const std::string& path);
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    void exec(const std::string& sql);
    // Every cell as text; NULL as "NULL", blobs in upper-case hexadecimal.
    std::vector<std::vector<std::string>> rows(const std::string& sql);
    // The first cell of the first row.
    std::string value(const std::string& sql);

private:
    sqlite3* db_ = nullptr;
};

}  // namespace velmarox::testing
