/*
 * Handlers for the study-log commands turn each call's JSON request into a typed record, fetch the
 * shared pool (and, for inserts, the settings), run one database call under their mutexes and
 * write the reply as JSON. Each request reader pairs a field table (RecordSpec) with a callback
 * that read_record calls with the field's position in that table. Shared state is fetched and the
 * request is read before any mutex is taken, so a malformed request is refused without waiting for
 * the database. Database failures become a generic command error that starts with what was being
 * attempted.
 */
#include "commands/study_log_commands.hpp"

#include <array>
#include <string>
#include <vector>

#include "db/fetch_rows_by_query.hpp"
#include "db/study_log_statements.hpp"
#include "library/library_scan.hpp"
#include "platform/path_rules.hpp"

namespace velmarox {
namespace {

// Prefixes put in front of the database error's debug text, so the page can tell an insert failure
// from a fetch failure.
constexpr std::string_view insert_failure = "failed to insert record: ";
constexpr std::string_view fetch_failure = "failed to fetch record: ";

// Builds the generic command error from the prefix followed by the error's debug text.
Answer fail(std::string_view prefix, const AppError& error) {
    return reject(CommandError::generic(std::string(prefix) + error.debug()));
}

// A field's position in this table is the index that the switch at 72 matches on. Reordering the
// table without changing the switch would store values in the wrong members.
constexpr std::array insert_fields{FieldSpec{"file_path"},   FieldSpec{"sentence_id"},
                                   FieldSpec{"hint_count"},  FieldSpec{"audio_count"},
                                   FieldSpec{"duration_ms"}, FieldSpec{"created_at"}};
constexpr RecordSpec insert_request{"InsertStudyLogRequest", insert_fields};

ReadResult<StudyLogEntry> read_insert_request(const nlohmann::json& value) {
    StudyLogEntry entry;
    auto outcome = read_record(value, insert_request, [&](std::size_t field, const nlohmann::json* v) {
        switch (field) {
            case 0: return store_field(read_string(*v), entry.file_path);
            case 1: return store_field(read_string(*v), entry.sentence_id);
            case 2: return store_field(read_i64(*v), entry.hint_count);
            case 3: return store_field(read_i64(*v), entry.audio_count);
            case 4: return store_field(read_i64(*v), entry.duration_ms);
            // Index 5 is created_at, the sixth and last field. The default branch is reached only
            // for that index.
            default: return store_field(read_i64(*v), entry.created_at);
        }
    });
    if (!outcome) return std::unexpected(outcome.error());
    return entry;
}

// The two fetches take one field, `days`.
template <const RecordSpec& Spec>
ReadResult<std::int32_t> read_days_request(const nlohmann::json& value) {
    // Starts at 0 and is replaced by store_field once the one field has been read.
    std::int32_t days = 0;
    // The callback ignores the index because both specs list only `days`.
    auto outcome = read_record(value, Spec,
                               [&](std::size_t, const nlohmann::json* v) { return store_field(read_i32(*v), days); });
    if (!outcome) return std::unexpected(outcome.error());
    return days;
}

constexpr std::array days_fields{FieldSpec{"days"}};
constexpr RecordSpec fetch_logs_request{"FetchStudyLogsRequest", days_fields};
constexpr RecordSpec fetch_summaries_request{"FetchRecentStudyLogSummariesRequest", days_fields};

struct QueryRequest {
    std::string sql;
    std::vector<std::string> params;
};

// Like voice_id in the settings, params may be absent. The callback below then gets a null pointer
// or a JSON null and leaves the list empty.
constexpr std::array query_fields{FieldSpec{"sql"}, FieldSpec{"params", true}};
constexpr RecordSpec query_request{"FetchRowsByQueryRequest", query_fields};

ReadResult<QueryRequest> read_query_request(const nlohmann::json& value) {
    QueryRequest request;
    auto outcome = read_record(
        value, query_request, [&](std::size_t field, const nlohmann::json* v) -> ReadResult<void> {
            if (field == 0) return store_field(read_string(*v), request.sql);
            if (v == nullptr || v->is_null()) return {};
            // Anything other than an array or null is refused with the same kind of type message
            // the scalar readers give.
            if (!v->is_array())
                return std::unexpected("invalid type: " + describe_value(*v) + ", expected a sequence");
            // Every element must be a string. The first element that is not a string fails the
            // whole request, and the params collected so far are dropped with it.
            for (const auto& element : *v) {
                auto text = read_string(element);
                if (!text) return std::unexpected(text.error());
                request.params.push_back(std::move(*text));
            }
            return {};
        });
    if (!outcome) return std::unexpected(outcome.error());
    return request;
}

// Writes one object whose keys are the entry's columns plus the row id. The page reads these
// names, so renaming a key changes the reply format.
void write_study_log(JsonWriter& json, const StudyLog& log) {
    json.begin_object();
    json.key("id").integer(log.id);
    json.key("file_path").string(log.entry.file_path);
    json.key("sentence_id").string(log.entry.sentence_id);
    json.key("hint_count").integer(log.entry.hint_count);
    json.key("audio_count").integer(log.entry.audio_count);
    json.key("duration_ms").integer(log.entry.duration_ms);
    json.key("created_at").integer(log.entry.created_at);
    json.end_object();
}

void write_summary(JsonWriter& json, const StudyLogSummary& summary) {
    json.begin_object();
    json.key("date").string(summary.date);
    json.key("sentence_count").integer(summary.sentence_count);
    json.key("hint_count").integer(summary.hint_count);
    json.key("audio_count").integer(summary.audio_count);
    json.key("duration_ms").integer(summary.duration_ms);
    json.end_object();
}

}  // namespace

// Example with separator '/': root "/lib" and path "/lib/a/b.txt" leave "/a/b.txt"; the root has
// no trailing separator, so one is required and removed, giving "a/b.txt". Root "/lib/" gives
// "a/b.txt" directly. Path "/library/x" leaves "rary/x", which has no separator, so the result is
// nothing. An empty root matches any path that starts with a separator.
std::optional<std::string_view> relative_to_library_root(std::string_view library_root,
                                                         std::string_view file_path) {
    if (!file_path.starts_with(library_root)) return std::nullopt;
    std::string_view rest = file_path.substr(library_root.size());
    if (library_root.ends_with(native_path::separator)) return rest;
    if (!rest.starts_with(native_path::separator)) return std::nullopt;
    return rest.substr(1);
}

Answer handle_insert_study_log(CommandCall& call) {
    auto pool = call.shared(call.app().state.pool.get(), "pool");
    if (!pool) return rejection(pool.error());
    auto config = call.shared(call.app().state.config.get(), "config");
    if (!config) return rejection(config.error());
    auto request = call.req(read_insert_request);
    if (!request) return rejection(request.error());

    // The pool's mutex is taken before the settings' mutex. Any other code that holds both must
    // take them in the same order, or two commands could each wait on the other.
    std::lock_guard pool_lock((*pool)->mutex);
    std::lock_guard config_lock((*config)->mutex);
    // The path as the scan listed it, under the folder resolved the same way.
    const std::string library_root = absolute_library_root((*config)->value->library_root_path());
    const auto relative = relative_to_library_root(library_root, request->file_path);
    if (!relative)
        return reject(CommandError::generic("file_path must be the absolute path in library path"));
    // The database stores the path relative to the library folder, not the absolute path the page
    // sent.
    request->file_path = std::string(*relative);
    if (auto inserted = insert_study_log(*(*pool)->value, *request); !inserted)
        return fail(insert_failure, inserted.error());
    // A successful insert replies with the JSON text null.
    return reply_json("null");
}

Answer handle_fetch_study_logs(CommandCall& call) {
    auto pool = call.shared(call.app().state.pool.get(), "pool");
    if (!pool) return rejection(pool.error());
    auto days = call.req(read_days_request<fetch_logs_request>);
    if (!days) return rejection(days.error());

    std::lock_guard pool_lock((*pool)->mutex);
    const auto logs = fetch_study_logs(*(*pool)->value, *days);
    if (!logs) return fail(fetch_failure, logs.error());
    JsonWriter json;
    // Reply shape: {"study_logs":[...]}, with one object per row in the order fetch_study_logs
    // returned them.
    json.begin_object().key("study_logs").begin_array();
    for (const auto& log : *logs) write_study_log(json, log);
    json.end_array().end_object();
    return reply_json(std::move(json).take());
}

Answer handle_fetch_recent_study_log_summaries(CommandCall& call) {
    auto pool = call.shared(call.app().state.pool.get(), "pool");
    if (!pool) return rejection(pool.error());
    auto days = call.req(read_days_request<fetch_summaries_request>);
    if (!days) return rejection(days.error());

    std::lock_guard pool_lock((*pool)->mutex);
    const auto summaries = fetch_recent_study_log_summaries(*(*pool)->value, *days);
    if (!summaries) return fail(fetch_failure, summaries.error());
    JsonWriter json;
    // Reply shape: {"summaries":[...]}, with one object per summary row.
    json.begin_object().key("summaries").begin_array();
    for (const auto& summary : *summaries) write_summary(json, summary);
    json.end_array().end_object();
    return reply_json(std::move(json).take());
}

Answer handle_fetch_rows_by_query(CommandCall& call) {
    auto pool = call.shared(call.app().state.pool.get(), "pool");
    if (!pool) return rejection(pool.error());
    auto request = call.req(read_query_request);
    if (!request) return rejection(request.error());

    std::lock_guard pool_lock((*pool)->mutex);
    // The SQL text and its string parameters go straight to fetch_rows_by_query. It returns the
    // reply text, which is passed on unchanged.
    auto rows = fetch_rows_by_query(*(*pool)->value, request->sql, request->params);
    if (!rows) return fail(fetch_failure, rows.error());
    return reply_json(std::move(*rows));
}

}  // namespace velmarox
