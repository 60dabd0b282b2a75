#include "db/fetch_rows_by_query.hpp"

#include <algorithm>
#include <span>
#include <string_view>

#include "db/sqlite_error.hpp"
#include "json/json_writer.hpp"
#include "text/utf8.hpp"

namespace velmarox {
namespace {

// Pragmas that only report a setting or the file's state when no value is given.
constexpr std::string_view reporting_pragmas[]{
    "application_id",     "auto_vacuum",     "busy_timeout",       "cache_size",   "collation_list",
    "compile_options",    "data_version",    "database_list",      "encoding",     "foreign_keys",
    "freelist_count",     "function_list",   "journal_size_limit", "locking_mode", "max_page_count",
    "module_list",        "page_count",      "page_size",          "pragma_list",  "query_only",
    "schema_version",     "synchronous",     "table_list",         "temp_store",   "user_version",
    "wal_autocheckpoint", "writable_schema",
};
// Pragmas whose value, if any, only names what to describe or check.
constexpr std::string_view describing_pragmas[]{
    "foreign_key_check", "foreign_key_list", "index_info", "index_list",  "index_xinfo",
    "integrity_check",   "quick_check",      "table_info", "table_xinfo",
};

bool named_in(std::span<const std::string_view> names, std::string_view name) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view known) {
        return known.size() == name.size() &&
               sqlite3_strnicmp(known.data(), name.data(), static_cast<int>(name.size())) == 0;
    });
}

// What the page's statement may compile to: reads, functions, recursive common table expressions
// and reporting pragmas. Assignments, ATTACH and DETACH, transactions, writes and schema changes
// are denied, so the pooled connection and the file stay as they were.
int read_only_authorizer(int action, const char* detail1, const char* detail2, const char*, const char*) {
    switch (action) {
        case SQLITE_SELECT:
        case SQLITE_READ:
        case SQLITE_FUNCTION:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        case SQLITE_PRAGMA:
            if (named_in(describing_pragmas, detail1)) return SQLITE_OK;
            return detail2 == nullptr && named_in(reporting_pragmas, detail1) ? SQLITE_OK : SQLITE_DENY;
        case SQLITE_UPDATE:
            // A table-valued function (json_each, pragma_table_info) declares its columns on first
            // use through a table definition that SQLite checks as an update of the schema table.
            // A real update of it is refused anyway: SQLite keeps the schema table read-only
            // without writable_schema, and the statement would not be read-only.
            return std::string_view(detail1) == "sqlite_master" ? SQLITE_OK : SQLITE_DENY;
        default:
            return SQLITE_DENY;
    }
}

QueryValue read_cell(const Statement& stmt, int column) {
    switch (stmt.column_type(column)) {
        case SQLITE_INTEGER:
        case SQLITE_NULL:
            return stmt.column_int64(column);
        case SQLITE_FLOAT:
            return stmt.column_double(column);
        case SQLITE_TEXT: {
            const auto bytes = stmt.column_bytes_as_text(column);
            if (is_valid_utf8(bytes)) return std::string(bytes);
            return std::vector<unsigned char>(bytes.begin(), bytes.end());
        }
        case SQLITE_BLOB: {
            const auto bytes = stmt.column_blob(column);
            return std::vector<unsigned char>(bytes.begin(), bytes.end());
        }
        default:
            return QueryNull{};
    }
}

struct ValueWriter {
    std::string& out;
    void operator()(std::int64_t v) const { out += std::to_string(v); }
    void operator()(double v) const { append_json_real(out, v); }
    void operator()(const std::string& v) const { append_json_string(out, v); }
    void operator()(const std::vector<unsigned char>& bytes) const {
        out += '[';
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (i != 0) out += ',';
            out += std::to_string(bytes[i]);
        }
        out += ']';
    }
    void operator()(QueryNull) const { out += "null"; }
};

}  // namespace

void QueryRow::insert(std::string name, QueryValue value) {
    const auto found =
        std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == name; });
    if (found != entries_.end()) {
        found->second = std::move(value);
    } else {
        entries_.emplace_back(std::move(name), std::move(value));
    }
}

AppResult<std::vector<QueryRow>> fetch_rows_by_query(ConnectionPool& pool, std::string_view sql,
                                                     const std::vector<std::string>& params) {
    auto connection = pool.acquire();
    if (!connection) return std::unexpected(std::move(connection.error()));
    // The page only reads: nothing it sends may change the study log, nor the pooled connection
    // that later commands get. The rule holds while the statement runs too, since SQLite compiles
    // further statements then.
    const auto restricted = (*connection)->restrict_to(read_only_authorizer);
    auto stmt = (*connection)->prepare_cached(sql);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    // A statement that writes without asking the authorizer when it compiles (VACUUM) stops here.
    if (!stmt->readonly()) return std::unexpected(store_error("only a read-only statement can run"));
    // A value beyond the statement's placeholders fails the bind (SQLite's range error).
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (auto bound = stmt->bind_text(static_cast<int>(i + 1), params[i]); !bound)
            return std::unexpected(std::move(bound.error()));
    }
    std::vector<QueryRow> rows;
    for (;;) {
        auto more = stmt->step();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) return rows;
        QueryRow row;
        for (int column = 0; column < stmt->column_count(); ++column)
            row.insert(std::string(stmt->column_name(column)), read_cell(*stmt, column));
        rows.push_back(std::move(row));
    }
}

std::string query_rows_json(const std::vector<QueryRow>& rows) {
    std::string out = "[";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r != 0) out += ',';
        out += '{';
        bool first = true;
        for (const auto& [name, value] : rows[r].entries()) {
            if (!first) out += ',';
            first = false;
            append_json_string(out, name);
            out += ':';
            std::visit(ValueWriter{out}, value);
        }
        out += '}';
    }
    out += ']';
    return out;
}

}  // namespace velmarox
