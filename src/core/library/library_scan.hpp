#pragma once
// The library folder scan: prepare the folder (created with the sample library when nothing is
// there), then load every YAML library file and every zip library file directly inside it, in
// parallel, into one list of libraries and one of warnings, both sorted by path.

#include <filesystem>
#include <string>
#include <vector>

#include "error/app_error.hpp"
#include "library/library.hpp"
#include "runtime/worker_pool.hpp"

namespace velmarox {

struct RootEntry {
    std::string name;
    // The entry's own type, links not followed; none when it could not be read.
    std::filesystem::file_type type = std::filesystem::file_type::none;
};

struct LibraryListing {
    std::vector<LibraryWithMeta> library_with_metas;
    std::vector<LibraryWarning> warnings;
};

// The library folder as the paths of its files begin: a relative folder is taken from the
// working folder once, here, so the paths the scan lists are absolute and reading one back
// (play joins the folder with the path it is sent) does not put the folder in front twice.
std::string absolute_library_root(const std::string& root);

// Creates the folder and the sample library when nothing exists at `root`, requires a folder
// (links followed) and lists it in the file system's order. A root holding a NUL byte is refused.
AppResult<std::vector<RootEntry>> open_library_root(const std::string& root);

AppResult<LibraryListing> scan_libraries(const std::string& root, WorkerPool& pool);
// The same scan as the library list reply, {"library_with_metas":[...],"warnings":[...]}. Each
// record is written on the worker that loaded its file and copied into the reply as soon as
// every record before it is finished, so the records are not held apart from the reply. The
// inner result is the writer's error when a record cannot be written (the first such record in
// the reply's order).
AppResult<AppResult<std::string>> scan_libraries_json(const std::string& root, WorkerPool& pool);

}  // namespace velmarox
