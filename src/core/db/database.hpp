#pragma once
// Starting the study log store: from the database URL ("sqlite://" + file path) create the file
// when nothing is at the path, open the pool, and bring the schema up to date. Ending it: fold
// the write-ahead log into the file.

#include <memory>
#include <string_view>

#include "db/connection_pool.hpp"
#include "error/app_error.hpp"

namespace velmarox {

using SharedPool = std::shared_ptr<ConnectionPool>;

// Existence test, creation (with its two lines on standard error) and the pool with its first
// connection. Failures are Database errors.
AppResult<SharedPool> create_pool(std::string_view database_url, const PoolOptions& options = {});

// create_pool, then the embedded migration on a pooled connection (failures: Migration).
AppResult<SharedPool> init_database(std::string_view database_url, const PoolOptions& options = {});

// Copies every entry of the write-ahead log into the database file and empties the log, so the
// file alone holds the whole study log. Waits for other users of the file no longer than the busy
// timeout; a start after a failed or skipped checkpoint reads the log as usual.
AppResult<void> checkpoint(ConnectionPool& pool);

}  // namespace velmarox
