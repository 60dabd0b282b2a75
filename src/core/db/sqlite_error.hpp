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

}  // namespace velmarox
