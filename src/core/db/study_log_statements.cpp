/*
 * Runs the store's three fixed statements on study_logs, each through a pooled connection and a
 * statement kept in that connection's cache. Parameters are bound by position before stepping. The
 * two reads hand their statement to collect, which steps to the end, checks that each row has
 * enough columns, and builds one record per row through a lambda that reads columns by position
 * with RowReader. Any error, including text that is not valid UTF-8, ends the read with no rows.
 */
#include "db/study_log_statements.hpp"

#include "db/sqlite_error.hpp"
#include "text/utf8.hpp"

namespace velmarox {
namespace {

constexpr std::string_view insert_sql =
    "insert into study_logs (file_path, sentence_id, hint_count, audio_count, duration_ms, created_at) "
    "values(?, ?, ?, ?, ?, ?)";

constexpr std::string_view fetch_sql = "select * from study_logs order by created_at desc limit ?";

// A row's day is the UTC date of its whole seconds; a time that gives no date drops the row.
constexpr std::string_view summary_sql =
    "select date(created_at / 1000, 'unixepoch') as date, count(*) as sentence_count, "
    "sum(hint_count) as hint_count, sum(audio_count) as audio_count, sum(duration_ms) as duration_ms "
    "from study_logs "
    "where julianday(?1) - julianday(date(created_at / 1000, 'unixepoch')) <= ?2 "
    "group by date(created_at / 1000, 'unixepoch') "
    "order by date asc";

// Reads rows by column position, whatever the columns are called.
class RowReader {
public:
    RowReader(const Statement& stmt, int needed) : stmt_(stmt), needed_(needed) {}

    // A row narrower than the positions read would make the readers ask for columns that do not
    // exist, so the row is refused as a store error.
    AppResult<void> check() const {
        if (stmt_.column_count() < needed_)
            return std::unexpected(store_error("the row has " + std::to_string(stmt_.column_count()) +
                                               " columns, " + std::to_string(needed_) + " are read"));
        return {};
    }
    std::int64_t integer(int column) const { return stmt_.column_int64(column); }
    // Copies the cell only after checking it is UTF-8, so the returned string is owned and
    // outlives the next step.
    AppResult<std::string> text(int column) const {
        const auto bytes = stmt_.column_bytes_as_text(column);
        if (!is_valid_utf8(bytes))
            return std::unexpected(
                store_error("column " + std::to_string(column) + " is not valid UTF-8 text"));
        return std::string(bytes);
    }

private:
    const Statement& stmt_;
    int needed_;
};

// The first error from stepping, the column check or `read` ends the loop and drops the rows
// collected so far.
template <class Row, class Read>
AppResult<std::vector<Row>> collect(Statement& stmt, int columns, Read read) {
    std::vector<Row> rows;
    for (;;) {
        auto more = stmt.step();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) return rows;
        const RowReader reader(stmt, columns);
        if (auto fits = reader.check(); !fits) return std::unexpected(std::move(fits.error()));
        auto row = read(reader);
        if (!row) return std::unexpected(std::move(row.error()));
        rows.push_back(std::move(*row));
    }
}

}  // namespace

AppResult<void> insert_study_log(ConnectionPool& pool, const StudyLogEntry& entry) {
    auto connection = pool.acquire();
    if (!connection) return std::unexpected(std::move(connection.error()));
    auto stmt = (*connection)->prepare_cached(insert_sql);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    // Placeholders 1 to 6 follow the column list of insert_sql; the statement runs only if every
    // bind succeeded.
    AppResult<void> done = stmt->bind_text(1, entry.file_path);
    if (done) done = stmt->bind_text(2, entry.sentence_id);
    if (done) done = stmt->bind_int64(3, entry.hint_count);
    if (done) done = stmt->bind_int64(4, entry.audio_count);
    if (done) done = stmt->bind_int64(5, entry.duration_ms);
    if (done) done = stmt->bind_int64(6, entry.created_at);
    if (done) done = stmt->run();
    // The pool lends no connection whose file has moved; one replaced while the statement ran took
    // the entry away from the path, and the learner is told it was not recorded.
    if (done && (*connection)->file_moved())
        return std::unexpected(store_error("the study log's file was replaced while the entry was written"));
    return done;
}

AppResult<std::vector<StudyLog>> fetch_study_logs(ConnectionPool& pool, std::int32_t limit) {
    auto connection = pool.acquire();
    if (!connection) return std::unexpected(std::move(connection.error()));
    auto stmt = (*connection)->prepare_cached(fetch_sql);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    if (auto bound = stmt->bind_int64(1, limit); !bound) return std::unexpected(std::move(bound.error()));
    // With select *, position 0 is read as the id and positions 1 to 6 as the entry's fields in
    // StudyLogEntry's order, so this depends on the table's column order.
    return collect<StudyLog>(*stmt, 7, [](const RowReader& r) -> AppResult<StudyLog> {
        auto file_path = r.text(1);
        if (!file_path) return std::unexpected(std::move(file_path.error()));
        auto sentence_id = r.text(2);
        if (!sentence_id) return std::unexpected(std::move(sentence_id.error()));
        return StudyLog{r.integer(0),
                        {std::move(*file_path), std::move(*sentence_id), r.integer(3), r.integer(4),
                         r.integer(5), r.integer(6)}};
    });
}

AppResult<std::vector<StudyLogSummary>> fetch_recent_study_log_summaries(ConnectionPool& pool,
                                                                         std::int32_t days) {
    auto connection = pool.acquire();
    if (!connection) return std::unexpected(std::move(connection.error()));
    auto stmt = (*connection)->prepare_cached(summary_sql);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    // The reference time is bound as the text 'now', which julianday turns into the current moment
    // when the statement runs.
    AppResult<void> bound = stmt->bind_text(1, "now");
    // Because 'now' carries the time of day, a day k days back differs by k plus the part of today
    // already gone. With days 7, today and the six days before it pass the <= test, while the
    // seventh day back does not.
    if (bound) bound = stmt->bind_int64(2, days);
    if (!bound) return std::unexpected(std::move(bound.error()));
    return collect<StudyLogSummary>(*stmt, 5, [](const RowReader& r) -> AppResult<StudyLogSummary> {
        auto date = r.text(0);
        if (!date) return std::unexpected(std::move(date.error()));
        // Columns 1 to 4 are count(*) and the three sums; the integer reads turn a NULL sum into
        // 0.
        return StudyLogSummary{std::move(*date), r.integer(1), r.integer(2), r.integer(3), r.integer(4)};
    });
}

}  // namespace velmarox
