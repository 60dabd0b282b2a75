#pragma once
// Starting the study log store: from the database URL ("sqlite://" + file path) create the file
// when nothing is at the path, open the pool, and bring the schema up to date.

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

}  // namespace velmarox
