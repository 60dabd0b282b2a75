#pragma once
// Running a statement the interface owns and returning its rows as maps from column name to a
// cell value typed by the cell's own storage class. Only a single read-only statement runs: a
// text that would write, change a setting of the pooled connection (a pragma assignment, ATTACH,
// a transaction), or that holds a second statement, is refused before anything takes effect.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "db/connection_pool.hpp"
#include "error/app_error.hpp"

namespace velmarox {

struct QueryNull {
    friend bool operator==(QueryNull, QueryNull) = default;
};
// Integer (NULL reads as 0), real, UTF-8 text, bytes (blobs and text that is not UTF-8).
using QueryValue = std::variant<std::int64_t, double, std::string, std::vector<unsigned char>, QueryNull>;

// One entry per distinct column name; a later column of the same name replaces the earlier value.
class QueryRow {
public:
    void insert(std::string name, QueryValue value);
    const std::vector<std::pair<std::string, QueryValue>>& entries() const { return entries_; }

private:
    std::vector<std::pair<std::string, QueryValue>> entries_;
};

// `params` are bound as texts to the placeholders in order; missing ones stay NULL.
AppResult<std::vector<QueryRow>> fetch_rows_by_query(ConnectionPool& pool, std::string_view sql,
                                                     const std::vector<std::string>& params);

// The rows as a bare JSON array of objects.
std::string query_rows_json(const std::vector<QueryRow>& rows);

}  // namespace velmarox
