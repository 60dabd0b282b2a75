/*
 * Wraps one prepared SQLite statement for a single owner and gives it back when the object is
 * dropped or overwritten by a move. Binding and stepping turn any failing SQLite code into an
 * AppError built from the statement's own connection. Step also sets the connection's damage mark
 * for corrupt or not-a-database codes. Column readers return views into SQLite's memory, which
 * stay valid only until the statement steps again or is released.
 */
#include "db/statement.hpp"

#include <utility>

#include "db/sqlite_error.hpp"

namespace velmarox {

// Moving nulls the source's handle, so only the new owner releases it.
Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), ownership_(other.ownership_), damaged_(other.damaged_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        release();
        stmt_ = std::exchange(other.stmt_, nullptr);
        ownership_ = other.ownership_;
        damaged_ = other.damaged_;
    }
    return *this;
}

Statement::~Statement() {
    release();
}

// A cached statement is reset and unbound rather than finalized, because the connection's cache
// still holds it. The null check makes a second call, or a moved-from object's destructor, do
// nothing.
void Statement::release() {
    if (stmt_ == nullptr) return;
    if (ownership_ == Ownership::Cached) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    } else {
        sqlite3_finalize(stmt_);
    }
    stmt_ = nullptr;
}

AppResult<void> Statement::check_bind(int code) {
    if (code == SQLITE_OK) return {};
    return std::unexpected(sqlite_error(sqlite3_db_handle(stmt_), code));
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so `text` need not outlive the call.
AppResult<void> Statement::bind_text(int index, std::string_view text) {
    return check_bind(
        sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

AppResult<void> Statement::bind_int64(int index, std::int64_t value) {
    return check_bind(sqlite3_bind_int64(stmt_, index, value));
}

AppResult<void> Statement::bind_blob(int index, std::span<const unsigned char> bytes) {
    return check_bind(sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
}

AppResult<bool> Statement::step() {
    const int code = sqlite3_step(stmt_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    if (means_damaged_file(code)) *damaged_ = true;
    return std::unexpected(sqlite_error(sqlite3_db_handle(stmt_), code));
}

AppResult<void> Statement::run() {
    for (;;) {
        auto row = step();
        if (!row) return std::unexpected(std::move(row.error()));
        if (!*row) return {};
    }
}

std::string_view Statement::column_name(int column) const {
    const char* name = sqlite3_column_name(stmt_, column);
    return name != nullptr ? std::string_view(name) : std::string_view();
}

std::string_view Statement::column_bytes_as_text(int column) const {
    const auto* text = sqlite3_column_text(stmt_, column);
    if (text == nullptr) return {};
    // The size is read after sqlite3_column_text, so it is the length of the text form.
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
    return {reinterpret_cast<const char*>(text), size};
}

std::span<const unsigned char> Statement::column_blob(int column) const {
    const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, column));
    if (data == nullptr) return {};
    return {data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}

}  // namespace velmarox
