#include "db/sqlite_error.hpp"

#include <string>

#include "error/quoted.hpp"

namespace velmarox {

AppError sqlite_error(sqlite3* db, int code) {
    // sqlite3_errmsg describes the most recent call on the connection, which is the failed one.
    const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    std::string out = "SqliteError { code: " + std::to_string(code) + ", message: ";
    out += quoted_form(message);
    out += " }";
    return AppError::database(std::move(out));
}

bool means_damaged_file(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

AppError store_error(std::string_view message) {
    std::string out = "StoreError { message: ";
    out += quoted_form(message);
    out += " }";
    return AppError::database(std::move(out));
}

}  // namespace velmarox
