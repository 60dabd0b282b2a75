/*
 * Wraps one SQLite connection, opened read-write and created if absent, and turns every failure
 * into std::runtime_error naming the path or SQL. exec runs statements whose results are not
 * needed; rows steps a prepared statement and renders each cell as text; value reads the first
 * cell of what rows returns.
 */
#include "sqlite_file.hpp"

#include <stdexcept>

namespace velmarox::testing {

SqliteFile::SqliteFile(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // The message is copied before sqlite3_close because the text belongs to the handle being
        // closed.
        const std::string message = sqlite3_errmsg(db_);
        sqlite3_close(db_);
        throw std::runtime_error("cannot open " + path + ": " + message);
    }
    // While another connection holds a lock, statements retry for up to 5000 ms before failing as
    // busy.
    sqlite3_busy_timeout(db_, 5000);
}

SqliteFile::~SqliteFile() {
    sqlite3_close_v2(db_);
}

void SqliteFile::exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // SQLite may leave the message null on failure, so "?" takes its place.
        const std::string text = message != nullptr ? message : "?";
        sqlite3_free(message);
        throw std::runtime_error(sql + ": " + text);
    }
}

std::vector<std::vector<std::string>> SqliteFile::rows(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
    std::vector<std::vector<std::string>> out;
    int code = 0;
    while ((code = sqlite3_step(stmt)) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            const int type = sqlite3_column_type(stmt, c);
            if (type == SQLITE_NULL) {
                row.emplace_back("NULL");
            } else if (type == SQLITE_BLOB) {
                static constexpr char hex[] = "0123456789ABCDEF";
                const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, c));
                std::string text;
                for (int i = 0; i < sqlite3_column_bytes(stmt, c); ++i) {
                    // High nibble then low nibble: byte 0xA5 becomes hex[10] then hex[5], giving
                    // "A5".
                    text += hex[bytes[i] >> 4];
                    text += hex[bytes[i] & 0xF];
                }
                row.push_back(text);
            } else {
                const auto* text = sqlite3_column_text(stmt, c);
                // The length comes from sqlite3_column_bytes, so embedded zero bytes are kept;
                // numbers arrive as SQLite's text form.
                row.emplace_back(reinterpret_cast<const char*>(text),
                                 static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
            }
        }
        out.push_back(std::move(row));
    }
    // Copied before finalize, which may reset the error; a step ending in anything but SQLITE_DONE
    // throws after the statement is released.
    const std::string message = sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
    if (code != SQLITE_DONE) throw std::runtime_error(sql + ": " + message);
    return out;
}

std::string SqliteFile::value(const std::string& sql) {
    const auto all = rows(sql);
    // A query with no rows, or a row with no columns, throws.
    if (all.empty() || all.front().empty()) throw std::runtime_error(sql + ": no rows");
    return all.front().front();
}

}  // namespace velmarox::testing
