#pragma once
// Running a statement the interface owns and answering with its rows, written as JSON while they
// are read, each cell typed by its own storage class. Only a single read-only statement runs: a
// text that would write, change a setting of the pooled connection (a pragma assignment, ATTACH,
// a transaction, a full-text tokenizer), or that holds a second statement, is refused before
// anything takes effect. A statement still running or writing its rows after the time limit is
// stopped; it may call only functions that cost about a pass over their arguments, and its text,
// program, values, memory and reply have bounds, so nothing it does holds the thread much longer.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection_pool.hpp"
#include "error/app_error.hpp"

namespace velmarox {

// The interface's statements take well under a second even on a log of a million entries; one
// running longer than this is taken as one that never ends, and the store is freed for the
// commands waiting behind it.
inline constexpr std::chrono::seconds page_query_time_limit{3};

// The rows as a bare JSON array of objects: per row one member for each distinct column name,
// in the order the names first appear, with the value of the last column of that name. Integers
// (NULL reads as 0) and reals as numbers, UTF-8 text as a string, blobs and text that is not
// UTF-8 as an array of byte values. `params` are bound as texts to the placeholders in order;
// missing ones stay NULL. A failure gives no rows at all.
AppResult<std::string> fetch_rows_by_query(ConnectionPool& pool, std::string_view sql,
                                           const std::vector<std::string>& params);

}  // namespace velmarox
