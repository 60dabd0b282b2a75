#include "db/fetch_rows_by_query.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <new>
#include <span>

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

// The functions a page statement may call: each costs about one pass over its arguments, so the
// steps SQLite runs between two looks at the deadline stay short (see page_limits). Left out are
// those whose one call can cost far more: text searches and trims (instr, replace, trim, like,
// glob: the product of their inputs' lengths), formatting (printf and format loop as often as a
// number argument says, strftime formats a number per two bytes of its pattern), json_patch
// (a product of the two objects' sizes), and those reaching into the library (fts3_tokenizer
// hands out and installs raw pointers).
constexpr std::string_view page_functions[]{
    // Aggregates and window functions.
    "avg", "count", "group_concat", "json_group_array", "json_group_object", "max", "min", "sum", "total",
    "cume_dist", "dense_rank", "first_value", "lag", "last_value", "lead", "nth_value", "ntile",
    "percent_rank", "rank", "row_number",
    // Values and texts.
    "abs", "char", "coalesce", "hex", "ifnull", "iif", "length", "likelihood", "likely", "lower", "nullif",
    "quote", "random", "randomblob", "round", "substr", "substring", "typeof", "unicode", "unlikely",
    "upper", "zeroblob",
    // Dates and times.
    "current_date", "current_time", "current_timestamp", "date", "datetime", "julianday", "time", "unixepoch",
    // JSON.
    "->", "->>", "json", "json_array", "json_array_length", "json_extract", "json_insert", "json_object",
    "json_quote", "json_remove", "json_replace", "json_set", "json_type", "json_valid",
    // Arithmetic.
    "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "ceil", "ceiling", "cos", "cosh", "degrees",
    "exp", "floor", "ln", "log", "log10", "log2", "mod", "pi", "pow", "power", "radians", "sign", "sin",
    "sinh", "sqrt", "tan", "tanh", "trunc",
};

bool named_in(std::span<const std::string_view> names, std::string_view name) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view known) {
        return known.size() == name.size() &&
               sqlite3_strnicmp(known.data(), name.data(), static_cast<int>(name.size())) == 0;
    });
}

// What the page's statement may compile to: reads, the functions above, recursive common table
// expressions and reporting pragmas. Assignments, ATTACH and DETACH, transactions, writes and
// schema changes are denied, so the pooled connection and the file stay as they were.
int read_only_authorizer(int action, const char* detail1, const char* detail2, const char*, const char*) {
    switch (action) {
        case SQLITE_SELECT:
        case SQLITE_READ:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        case SQLITE_FUNCTION:
            return detail2 != nullptr && named_in(page_functions, detail2) ? SQLITE_OK : SQLITE_DENY;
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

// SQLite looks at the deadline only where its program loops back, so what lies between two such
// places runs unchecked: at most one pass over the whole program, with one call of each function
// in it. These limits keep that pass well under a second, even with every call given the longest
// value, and stay far above what the interface's own statements need: their longest text is
// 3.3 KB, their largest program 761 steps, and their values are dates, a few figures, library
// file names and sentence ids.
constexpr SqliteLimit page_limits[]{
    {SQLITE_LIMIT_LENGTH, 64 << 10},  // a text, a blob, and a row as SQLite stores it
    {SQLITE_LIMIT_SQL_LENGTH, 16 << 10},
    {SQLITE_LIMIT_VDBE_OP, 4'096},
};
// SQLite compiles without looking at the deadline, and it copies a common table expression into
// each place that names it before it counts the program's steps: a text of a few hundred bytes
// naming the one before twice, twenty times over, would take gigabytes and a minute to compile.
// While a page statement compiles and runs, SQLite may take only this much more memory than it
// held before (SQLite's own limit is for the whole process, which runs page statements one at a
// time); the interface's statements take at most the connection's page cache (32 MiB) and as much
// again to sort.
constexpr std::int64_t page_heap_budget_bytes = std::int64_t{128} << 20;

class SqliteHeapBudget {
public:
    explicit SqliteHeapBudget(std::int64_t bytes) : previous_(sqlite3_hard_heap_limit64(-1)) {
        const std::int64_t limit = sqlite3_memory_used() + bytes;
        sqlite3_hard_heap_limit64(previous_ > 0 ? std::min(previous_, limit) : limit);
    }
    SqliteHeapBudget(const SqliteHeapBudget&) = delete;
    SqliteHeapBudget& operator=(const SqliteHeapBudget&) = delete;
    ~SqliteHeapBudget() { sqlite3_hard_heap_limit64(previous_); }

private:
    std::int64_t previous_;
};

// The reply is held in memory whole; the interface's largest, the sentences of a library, takes
// about 200 bytes a sentence.
constexpr std::size_t max_reply_bytes = 32 << 20;
// The interface's statements take up to 66 KB each once compiled; larger ones the page makes up
// are compiled for each run, so the cache cannot grow past a few megabytes.
constexpr std::size_t max_cached_statement_bytes = 128 << 10;

void append_integer(std::string& out, std::int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void append_bytes(std::string& out, std::span<const unsigned char> bytes) {
    out += '[';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) out += ',';
        append_integer(out, bytes[i]);
    }
    out += ']';
}

// The cell read by its own storage class.
void append_cell(std::string& out, const Statement& stmt, int column) {
    switch (stmt.column_type(column)) {
        case SQLITE_INTEGER:
        case SQLITE_NULL:
            return append_integer(out, stmt.column_int64(column));
        case SQLITE_FLOAT:
            return append_json_real(out, stmt.column_double(column));
        case SQLITE_TEXT: {
            const auto text = stmt.column_bytes_as_text(column);
            if (is_valid_utf8(text)) return append_json_string(out, text);
            return append_bytes(out, {reinterpret_cast<const unsigned char*>(text.data()), text.size()});
        }
        case SQLITE_BLOB:
            return append_bytes(out, stmt.column_blob(column));
        default:
            out += "null";
    }
}

// A member of every row: its key written out once, and the column whose value it takes.
struct Member {
    std::string key;  // the name as a JSON string, then the colon
    int column;
};

std::vector<Member> members_of(const Statement& stmt) {
    std::vector<Member> members;
    std::vector<std::string_view> names;
    for (int column = 0; column < stmt.column_count(); ++column) {
        const auto name = stmt.column_name(column);
        const auto earlier = std::find(names.begin(), names.end(), name);
        if (earlier != names.end()) {
            members[static_cast<std::size_t>(earlier - names.begin())].column = column;
            continue;
        }
        names.push_back(name);
        std::string key;
        append_json_string(key, name);
        key += ':';
        members.push_back({std::move(key), column});
    }
    return members;
}

AppError stopped_at_deadline() {
    return store_error("stopped after running longer than " + std::to_string(page_query_time_limit.count()) +
                       " seconds");
}

AppResult<std::string> run_query(Connection& connection, std::string_view sql,
                                 const std::vector<std::string>& params) {
    // The page only reads: nothing it sends may change the study log, nor the pooled connection
    // that later commands get. The rule holds while the statement runs too, since SQLite compiles
    // further statements then.
    const auto restricted = connection.restrict_to(read_only_authorizer);
    const SqliteHeapBudget budget(page_heap_budget_bytes);
    auto limited = connection.stop_at(std::chrono::steady_clock::now() + page_query_time_limit, page_limits);
    auto stmt = connection.prepare_cached(sql, max_cached_statement_bytes);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    // A statement that writes without asking the authorizer when it compiles (VACUUM) stops here.
    if (!stmt->readonly()) return std::unexpected(store_error("only a read-only statement can run"));
    // A value beyond the statement's placeholders fails the bind (SQLite's range error).
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (auto bound = stmt->bind_text(static_cast<int>(i + 1), params[i]); !bound)
            return std::unexpected(std::move(bound.error()));
    }
    // Each row is written out as soon as it is read, so a result is held once, as its reply. The
    // writing counts against the deadline too, and each cell against the reply's size.
    std::string out = "[";
    std::vector<Member> members;
    for (bool first_row = true;; first_row = false) {
        auto more = stmt->step();
        if (!more) {
            if (limited.passed()) return std::unexpected(stopped_at_deadline());
            return std::unexpected(std::move(more.error()));
        }
        if (!*more) break;
        if (first_row) {
            members = members_of(*stmt);
        } else {
            out += ',';
        }
        out += '{';
        for (std::size_t m = 0; m < members.size(); ++m) {
            if (m != 0) out += ',';
            out += members[m].key;
            append_cell(out, *stmt, members[m].column);
            if (out.size() > max_reply_bytes)
                return std::unexpected(store_error("the rows take more than " +
                                                   std::to_string(max_reply_bytes >> 20) + " MiB"));
        }
        out += '}';
        if (limited.reached()) return std::unexpected(stopped_at_deadline());
    }
    out += ']';
    return out;
}

}  // namespace

AppResult<std::string> fetch_rows_by_query(ConnectionPool& pool, std::string_view sql,
                                           const std::vector<std::string>& params) {
    auto connection = pool.acquire();
    if (!connection) return std::unexpected(std::move(connection.error()));
    try {
        return run_query(**connection, sql, params);
    } catch (const std::bad_alloc&) {
        // A result too large for the memory left fails as SQLite's own shortage does.
        return std::unexpected(sqlite_error(nullptr, SQLITE_NOMEM));
    }
}

}  // namespace velmarox
