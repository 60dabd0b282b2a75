#include "db/fetch_rows_by_query.hpp"

#include <algorithm>

#include "db/sqlite_error.hpp"
#include "json/json_writer.hpp"
#include "text/utf8.hpp"

namespace velmarox {
namespace {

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
    auto stmt = (*connection)->prepare_cached(sql);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    // The page only reads; nothing it sends may change or destroy the study log.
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
