#include "library/library_scan.hpp"

#include <algorithm>
#include <iostream>

#include "error/quoted.hpp"
#include "library/library_files.hpp"
#include "library/sample_library.hpp"
#include "platform/files.hpp"
#include "platform/path_rules.hpp"
#include "text/utf8.hpp"

namespace velmarox {
namespace {

namespace fs = std::filesystem;

AppResult<void> prepare_new_root(const std::string& root) {
    std::error_code error;
    fs::create_directories(root, error);
    if (error) return std::unexpected(AppError::io(error));
    if (auto written = replace_file(native_path::join(root, sample_library_file_name), sample_library_yaml()); !written)
        return std::unexpected(AppError::io(written.error()));
    return {};
}

using Loader = LoadedLibrary (*)(const std::string&, std::string_view);

struct Candidate {
    std::string path;
    std::string name;
};

// One pass: keep the plain files whose path ends in `suffix`, load them in path order on the
// pool, each part of the list into its own listing, and append the parts in order.
AppResult<void> scan_pass(const std::string& root, std::string_view suffix, Loader load, WorkerPool& pool,
                          LibraryListing& into) {
    const std::string folder = absolute_library_root(root);
    auto entries = open_library_root(root);
    if (!entries) return std::unexpected(std::move(entries.error()));
    std::vector<Candidate> candidates;
    for (auto& entry : *entries) {
        if (entry.type != fs::file_type::regular) continue;
        std::string path = native_path::join(folder, entry.name);
        if (!is_valid_utf8(path) || !path.ends_with(suffix)) continue;
        candidates.push_back({std::move(path), std::move(entry.name)});
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return native_path::compare(a.path, b.path) < 0; });

    // A few parts per worker keeps them busy when file sizes differ.
    const std::size_t parts = std::min<std::size_t>(candidates.size(), std::size_t{pool.size()} * 4);
    std::vector<LibraryListing> results(parts);
    pool.run(parts, [&](std::size_t part) {
        const std::size_t begin = part * candidates.size() / parts;
        const std::size_t end = (part + 1) * candidates.size() / parts;
        for (std::size_t i = begin; i < end; ++i) {
            auto result = load(candidates[i].path, candidates[i].name);
            if (auto* library = std::get_if<LibraryWithMeta>(&result)) {
                results[part].library_with_metas.push_back(std::move(*library));
            } else {
                results[part].warnings.push_back(std::move(std::get<LibraryWarning>(result)));
            }
        }
    });
    for (auto& part : results) {
        std::move(part.library_with_metas.begin(), part.library_with_metas.end(),
                  std::back_inserter(into.library_with_metas));
        std::move(part.warnings.begin(), part.warnings.end(), std::back_inserter(into.warnings));
    }
    return {};
}

}  // namespace

std::string absolute_library_root(const std::string& root) {
    if (root.empty() || native_path::is_absolute(root)) return root;
    std::error_code error;
    const fs::path absolute = fs::absolute(root, error);
    return error ? root : absolute.string();
}

AppResult<std::vector<RootEntry>> open_library_root(const std::string& root) {
    std::error_code error;
    const fs::file_status status = fs::status(root, error);
    if (error || !fs::exists(status)) {
        if (auto prepared = prepare_new_root(root); !prepared) return std::unexpected(std::move(prepared.error()));
    } else if (!fs::is_directory(status)) {
        std::cerr << "library_path is not a directory: " << quoted_path(root) << '\n';
        return std::unexpected(AppError::io_custom("Other", "library_path is not a directory"));
    }

    fs::directory_iterator it(root, error);
    if (error) return std::unexpected(AppError::io(error));
    std::vector<RootEntry> entries;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        std::error_code entry_error;
        const fs::file_status own = it->symlink_status(entry_error);
        entries.push_back({it->path().filename().string(), entry_error ? fs::file_type::none : own.type()});
    }
    if (error) return std::unexpected(AppError::io(error));
    return entries;
}

AppResult<LibraryListing> scan_libraries(const std::string& root, WorkerPool& pool) {
    LibraryListing listing;
    if (auto yaml = scan_pass(root, yaml_library_suffix, load_yaml_library, pool, listing); !yaml)
        return std::unexpected(std::move(yaml.error()));
    if (auto zip = scan_pass(root, zip_library_suffix, load_zip_library, pool, listing); !zip)
        return std::unexpected(std::move(zip.error()));
    const auto by_path = [](const auto& a, const auto& b) { return native_path::compare(a.path, b.path) < 0; };
    std::stable_sort(listing.library_with_metas.begin(), listing.library_with_metas.end(), by_path);
    std::stable_sort(listing.warnings.begin(), listing.warnings.end(), by_path);
    return listing;
}

}  // namespace velmarox
