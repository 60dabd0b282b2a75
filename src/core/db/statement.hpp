#pragma once
// Statement: one prepared SQLite statement, either owned (finalized when dropped) or lent by a
// connection's statement cache (reset and unbound when dropped, so the next user finds it clean).
// A step that finds the file damaged marks its connection, which is then not used again.

#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "error/app_error.hpp"

namespace velmarox {

class Statement {
public:
    enum class Ownership { Owned, Cached };

    // `damaged` is the connection's mark, set when a step finds the file damaged.
    Statement(sqlite3_stmt* statement, Ownership ownership, bool* damaged)
        : stmt_(statement), ownership_(ownership), damaged_(damaged) {}
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Parameter indexes start at 1, as in SQLite.
    AppResult<void> bind_text(int index, std::string_view text);
    AppResult<void> bind_int64(int index, std::int64_t value);
    AppResult<void> bind_blob(int index, std::span<const unsigned char> bytes);

    // True while a row is available, false once the statement is done.
    AppResult<bool> step();
    // Runs a statement that yields no rows of interest to its end.
    AppResult<void> run();

    bool readonly() const { return sqlite3_stmt_readonly(stmt_) != 0; }
    int column_count() const { return sqlite3_column_count(stmt_); }
    int column_type(int column) const { return sqlite3_column_type(stmt_, column); }
    std::string_view column_name(int column) const;
    std::int64_t column_int64(int column) const { return sqlite3_column_int64(stmt_, column); }
    double column_double(int column) const { return sqlite3_column_double(stmt_, column); }
    // The cell's bytes as text (NULL gives the empty text), whatever their encoding.
    std::string_view column_bytes_as_text(int column) const;
    std::span<const unsigned char> column_blob(int column) const;

private:
    void release();
    AppResult<void> check_bind(int code);
    sqlite3_stmt* stmt_;
    Ownership ownership_;
    bool* damaged_;
};

}  // namespace velmarox
