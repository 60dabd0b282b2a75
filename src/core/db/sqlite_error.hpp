#pragma once
// Turning SQLite result codes into AppError values of kind Database, with a debug text such as
// SqliteError { code: 5, message: "database is locked" }.

#include <sqlite3.h>

#include <string_view>

#include "error/app_error.hpp"

namespace velmarox {

// The error of the last call on `db` that returned `code`; `db` may be null (failed allocation).
AppError sqlite_error(sqlite3* db, int code);
// A failure found by the store itself rather than reported by SQLite.
AppError store_error(std::string_view message);
// Whether `code` says the file's contents are damaged or no database at all.
bool means_damaged_file(int code);

}  // namespace velmarox
