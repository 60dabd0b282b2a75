#pragma once
// The store's fixed statements on study_logs: recording one finished sentence, listing the
// latest entries, and per-day totals over the recent days. Each borrows a pooled connection and
// keeps its statement in that connection's cache.

#include <cstdint>
#include <string>
#include <vector>

#include "db/connection_pool.hpp"
#include "error/app_error.hpp"

namespace velmarox {

struct StudyLogEntry {
    std::string file_path;  // relative to the library folder
    std::string sentence_id;
    std::int64_t hint_count = 0;
    std::int64_t audio_count = 0;
    std::int64_t duration_ms = 0;
    std::int64_t created_at = 0;
};

struct StudyLog {
    std::int64_t id = 0;
    StudyLogEntry entry;
};

struct StudyLogSummary {
    std::string date;  // YYYY-MM-DD, UTC
    std::int64_t sentence_count = 0;
    std::int64_t hint_count = 0;
    std::int64_t audio_count = 0;
    std::int64_t duration_ms = 0;
};

AppResult<void> insert_study_log(ConnectionPool& pool, const StudyLogEntry& entry);
// The `limit` latest entries, newest first; a negative limit lists them all.
AppResult<std::vector<StudyLog>> fetch_study_logs(ConnectionPool& pool, std::int32_t limit);
// Totals per UTC day, oldest day first, of the entries at most `days` days before now.
AppResult<std::vector<StudyLogSummary>> fetch_recent_study_log_summaries(ConnectionPool& pool,
                                                                         std::int32_t days);

}  // namespace velmarox
