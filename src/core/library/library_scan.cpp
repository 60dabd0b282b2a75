#include "library/library_scan.hpp"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <mutex>
#include <numeric>
#include <optional>

#include "error/quoted.hpp"
#include "library/library_files.hpp"
#include "library/sample_library.hpp"
#include "platform/files.hpp"
#include "platform/memory.hpp"
#include "platform/path_rules.hpp"
#include "platform/path_text.hpp"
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

// The entry's own type, links not followed, as the listing gives it where the file system says:
// a folder of thousands of library files is then not examined file by file.
fs::file_type own_type(const fs::directory_entry& entry) {
    std::error_code error;
    if (entry.is_symlink(error)) return fs::file_type::symlink;
    // Not a link, so the type it leads to is its own.
    if (!error && entry.is_regular_file(error)) return fs::file_type::regular;
    const fs::file_status own = error ? fs::file_status() : entry.symlink_status(error);
    return error ? fs::file_type::none : own.type();
}

using Loader = LoadedLibrary (*)(const std::string&, std::string_view);

struct Candidate {
    std::string path;
    std::string name;
    Loader load;
};

// The plain files of both kinds of library, in path order: the order of the lists the scan gives.
AppResult<std::vector<Candidate>> library_candidates(const std::string& root) {
    const std::string folder = absolute_library_root(root);
    auto entries = open_library_root(root);
    if (!entries) return std::unexpected(std::move(entries.error()));
    std::vector<Candidate> candidates;
    for (auto& entry : *entries) {
        if (entry.type != fs::file_type::regular) continue;
        std::string path = native_path::join(folder, entry.name);
        if (!is_valid_utf8(path)) continue;
        const Loader load = path.ends_with(yaml_library_suffix)  ? load_yaml_library
                            : path.ends_with(zip_library_suffix) ? load_zip_library
                                                                 : nullptr;
        if (load != nullptr) candidates.push_back({std::move(path), std::move(entry.name), load});
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return native_path::compare(a.path, b.path) < 0; });
    return candidates;
}

// Room for a record's JSON (escapes aside), so the writer does not copy it while it grows.
std::size_t json_size_hint(const LibraryWithMeta& record) {
    constexpr std::size_t keys = 128;
    const auto size = [](const std::optional<std::string>& text) { return text ? text->size() : 4; };
    std::size_t bytes = keys + 2 * record.path.size() + record.library.title.size() + record.library.description.size();
    for (const auto& sentence : record.library.sentence_infos)
        bytes += keys + sentence.text.size() + sentence.translation.size() + size(sentence.id) + size(sentence.audio_path);
    return bytes;
}

std::size_t json_size_hint(const LibraryWarning& record) { return 64 + record.path.size() + record.message.size(); }

template <class Record>
AppResult<std::string> written(const Record& record) {
    JsonWriter out;
    out.reserve(json_size_hint(record));
    if (auto json = write_json(out, record); !json) return std::unexpected(std::move(json.error()));
    return std::move(out).take();
}

// The library list reply as the workers finish its records, which come in any order. Each
// record takes its place once every record before it is finished; whoever finishes the last of
// them places the run and copies it in, outside the lock, into the reply's room, which does not
// move meanwhile. Records that would go past that room are kept and copied in at the end.
// Warnings are few and join at the end too.
class ReplyAssembly {
public:
    static constexpr std::string_view head = R"({"library_with_metas":[)";
    static constexpr std::string_view middle = R"(],"warnings":[)";
    static constexpr std::string_view tail = "]}";

    // `records` places in the library list, and room for `expected_bytes` of them.
    ReplyAssembly(std::size_t records, std::size_t expected_bytes) : waiting_(records), ready_(records) {
        make_room(head.size() + expected_bytes);
        // The room becomes the reply's length without being written: each page is first touched
        // by the record copied onto it, on the worker that copies it.
        reply_.resize_and_overwrite(reply_.capacity(), [](char*, std::size_t size) { return size; });
        out_ = reply_.data();
        std::memcpy(out_, head.data(), head.size());
        end_ = head.size();
    }

    // Record `index` of the library list; an empty one holds no library (the file gave a warning).
    void place(std::size_t index, std::string&& record) {
        std::vector<Placed> run;
        {
            const std::lock_guard lock(mutex_);
            waiting_[index] = std::move(record);
            ready_[index] = true;
            for (; next_ < ready_.size() && ready_[next_]; ++next_) {
                std::string text = std::move(waiting_[next_]);
                if (text.empty()) continue;
                const Placed placed{end_, !first_, std::move(text)};
                first_ = false;
                const std::size_t bytes = placed.text.size() + (placed.comma ? 1 : 0);
                if (!kept_.empty() || end_ + bytes > reply_.size()) {
                    kept_.push_back(std::move(placed));
                } else {
                    run.push_back(std::move(placed));
                    end_ += bytes;
                }
            }
        }
        for (const auto& placed : run) {
            char* at = out_ + placed.at;
            if (placed.comma) *at++ = ',';
            std::memcpy(at, placed.text.data(), placed.text.size());
        }
    }

    // The reply, once every record is placed: the library list, then `warnings` in order.
    std::string finish(const std::vector<std::string>& warnings) && {
        reply_.resize(end_);
        std::size_t bytes = middle.size() + tail.size();
        for (const auto& placed : kept_) bytes += placed.text.size() + 1;
        for (const auto& warning : warnings) bytes += warning.size() + 1;
        make_room(bytes);
        for (const auto& placed : kept_) {
            if (placed.comma) reply_ += ',';
            reply_ += placed.text;
        }
        reply_ += middle;
        bool first = true;
        for (const auto& warning : warnings) {
            if (warning.empty()) continue;
            if (!first) reply_ += ',';
            reply_ += warning;
            first = false;
        }
        reply_ += tail;
        return std::move(reply_);
    }

private:
    struct Placed {
        std::size_t at;  // in the reply, unless kept
        bool comma;
        std::string text;
    };

    // A reply of thousands of libraries is hundreds of megabytes of fresh memory: on large pages
    // filling it takes few page faults.
    void make_room(std::size_t bytes) {
        if (reply_.size() + bytes <= reply_.capacity()) return;
        std::string grown;
        grown.reserve(std::max(reply_.capacity() * 2, reply_.size() + bytes));
        prefer_large_pages(grown.data(), grown.capacity());
        grown += reply_;
        reply_.swap(grown);
    }

    std::mutex mutex_;
    std::string reply_;
    char* out_ = nullptr;
    std::size_t end_ = 0;  // of the records placed in the reply
    std::vector<std::string> waiting_;
    std::vector<bool> ready_;
    std::size_t next_ = 0;
    bool first_ = true;
    std::vector<Placed> kept_;
};

// The reply's likely size: a library's JSON is about as long as its YAML text. The files are
// asked for their sizes on the pool, as thousands of them take a while.
std::size_t expected_reply_bytes(const std::vector<Candidate>& candidates, WorkerPool& pool) {
    const std::size_t parts = std::min<std::size_t>(candidates.size(), std::size_t{pool.size()} * 4);
    std::vector<std::size_t> bytes(parts);
    pool.run(parts, [&](std::size_t part) {
        const std::size_t end = (part + 1) * candidates.size() / parts;
        for (std::size_t i = part * candidates.size() / parts; i < end; ++i) {
            std::error_code error;
            const std::uintmax_t size = fs::file_size(candidates[i].path, error);
            if (!error) bytes[part] += static_cast<std::size_t>(size + size / 4);
        }
    });
    return std::accumulate(bytes.begin(), bytes.end(), std::size_t{64});
}

// The first record, in the reply's order, that could not be written.
class FirstFailure {
public:
    void add(std::size_t index, AppError&& error) {
        const std::lock_guard lock(mutex_);
        if (!failure_ || index < failure_->first) failure_.emplace(index, std::move(error));
    }
    std::optional<AppError> take() && {
        if (!failure_) return std::nullopt;
        return std::move(failure_->second);
    }

private:
    std::mutex mutex_;
    std::optional<std::pair<std::size_t, AppError>> failure_;
};

}  // namespace

std::string absolute_library_root(const std::string& root) {
    if (root.empty() || native_path::is_absolute(root)) return root;
    std::error_code error;
    const fs::path absolute = fs::absolute(root, error);
    return error ? root : absolute.string();
}

AppResult<std::vector<RootEntry>> open_library_root(const std::string& root) {
    // The system would take the folder named by the text before the NUL, and even create it.
    if (const auto refused = check_path_text(root)) return std::unexpected(AppError::io(refused));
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
    for (; it != fs::directory_iterator(); it.increment(error))
        entries.push_back({it->path().filename().string(), own_type(*it)});
    if (error) return std::unexpected(AppError::io(error));
    return entries;
}

AppResult<LibraryListing> scan_libraries(const std::string& root, WorkerPool& pool) {
    const auto candidates = library_candidates(root);
    if (!candidates) return std::unexpected(candidates.error());
    std::vector<LoadedLibrary> loaded(candidates->size());
    pool.run(candidates->size(), [&](std::size_t i) {
        loaded[i] = (*candidates)[i].load((*candidates)[i].path, (*candidates)[i].name);
    });
    LibraryListing listing;
    for (auto& record : loaded) {
        if (auto* library = std::get_if<LibraryWithMeta>(&record)) {
            listing.library_with_metas.push_back(std::move(*library));
        } else {
            listing.warnings.push_back(std::move(std::get<LibraryWarning>(record)));
        }
    }
    return listing;
}

AppResult<AppResult<std::string>> scan_libraries_json(const std::string& root, WorkerPool& pool) {
    const auto candidates = library_candidates(root);
    if (!candidates) return std::unexpected(candidates.error());
    // One part per file, taken in path order, so a finished record waits only for the few
    // still being loaded before it.
    ReplyAssembly reply(candidates->size(), expected_reply_bytes(*candidates, pool));
    std::vector<std::string> warnings(candidates->size());
    FirstFailure library_failure;
    FirstFailure warning_failure;
    pool.run(candidates->size(), [&](std::size_t i) {
        const Candidate& candidate = (*candidates)[i];
        const LoadedLibrary loaded = candidate.load(candidate.path, candidate.name);
        if (const auto* library = std::get_if<LibraryWithMeta>(&loaded)) {
            auto json = written(*library);
            if (!json) library_failure.add(i, std::move(json.error()));
            reply.place(i, json ? std::move(*json) : std::string());
        } else {
            reply.place(i, std::string());
            auto json = written(std::get<LibraryWarning>(loaded));
            if (json) {
                warnings[i] = std::move(*json);
            } else {
                warning_failure.add(i, std::move(json.error()));
            }
        }
    });
    using Json = AppResult<std::string>;
    if (auto failure = std::move(library_failure).take()) return Json(std::unexpected(std::move(*failure)));
    if (auto failure = std::move(warning_failure).take()) return Json(std::unexpected(std::move(*failure)));
    return Json(std::move(reply).finish(warnings));
}

}  // namespace velmarox
