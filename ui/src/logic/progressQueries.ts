// The five progress statements. The store runs them blindly through
// `fetch_rows_by_query`, so their texts and parameter orders are the whole
// contract: values are always bound, never written into the SQL.
//
// Days are the machine's local calendar dates, as the interface's own dates
// are: the core runs the statements on the same machine, and SQLite's
// 'localtime' and 'utc' follow its time zone. Entries are never converted one
// by one (that alone costs more than reading them); each day is instead the
// range of times from its first local instant to the next day's first,
// computed per day so that days of 23 or 25 hours keep their true bounds, and
// the created_at index finds the entries of each range.

export type ProgressQueryName =
  | "fetch_study_log_sentence_summaries"
  | "fetch_study_log_file_summary"
  | "fetch_total_study_log_summary"
  | "fetch_study_log_daily_summaries"
  | "fetch_study_log_file_summary_daily_stack";

export interface FilePathArgs {
  filePath: string;
}
export interface DateRangeArgs {
  fromDate: string;
  toDate: string;
}
export type EmptyArgs = Record<string, never>;

export interface ProgressQuery<A> {
  sql: string;
  params: (args: A) => string[];
}

const IS_COMPLETED = "CASE WHEN hint_count = 0 AND audio_count = 0 THEN 1 ELSE 0 END";
const IS_STUDYING = "CASE WHEN hint_count <> 0 OR audio_count <> 0 THEN 1 ELSE 0 END";

// The latest entries of each sentence of one library. Grouping the library's
// entries by sentence needs no sort, since the (file_path, sentence_id) index
// hands them over sentence by sentence; each sentence's entries are then read
// again to keep those at its latest time, so equal latest times give one row
// each. That second read follows the first at once, while SQLite still holds
// the sentence's pages, so both cost less than the one read of a window
// function, which stores and reloads every entry. It goes through the same
// index: the created_at one would be slightly quicker, but would visit every
// entry of the log made at a sentence's latest time, however many share it.
const LATEST_ENTRIES = `FROM (
  SELECT file_path, sentence_id, MAX(created_at) AS latest_at
  FROM study_logs
  WHERE file_path = ?
  GROUP BY file_path, sentence_id
) AS s
CROSS JOIN study_logs AS l INDEXED BY idx_study_logs_file_path_sentence_id
WHERE l.file_path = s.file_path AND l.sentence_id = s.sentence_id AND l.created_at = s.latest_at`;

// The first local instant, in milliseconds, of the calendar date in the
// column day of the enclosing query. SQLite's 'utc' is right wherever the
// local midnight exists once. Where the clock jumps over it, 'utc' answers an
// instant of the day before, which moves forward by as much as it falls short
// of midnight: onto the jump, the day's first instant. Where the clock falls
// back over it, 'utc' may answer the second midnight; the first is the
// midnight read with the offset in force six hours earlier, when that
// instant is midnight indeed.
const DAY_START = `(SELECT 1000 * IIF(unixepoch(m - e, 'unixepoch', 'localtime') = m, MIN(c, m - e), c)
  FROM (SELECT m, c, unixepoch(c - 21600, 'unixepoch', 'localtime') - (c - 21600) AS e
  FROM (SELECT m, c + MAX(0, m - unixepoch(c, 'unixepoch', 'localtime')) AS c
  FROM (SELECT unixepoch(day) AS m, unixepoch(day, 'utc') AS c))))`;

// Every calendar day from the first placeholder through the second, with the
// times its entries fall between: from its first local instant (inclusive) to
// the next day's (exclusive). A first date after the second still yields
// itself. Either one not a calendar date (not in the year-month-day form, or a
// day the month lacks, which date() would carry into the next) yields nothing.
const DAYS = `WITH RECURSIVE dates(date, last_date) AS (
  SELECT first_date, last_date FROM (SELECT ? AS first_date, ? AS last_date)
  WHERE date(first_date) = first_date AND date(last_date) = last_date
  UNION ALL
  SELECT date(date, '+1 day'), last_date FROM dates WHERE date < last_date
),
days AS MATERIALIZED (
  SELECT date,
    (SELECT ${DAY_START} FROM (SELECT date AS day)) AS starts_at,
    (SELECT ${DAY_START} FROM (SELECT date(date, '+1 day') AS day)) AS ends_at
  FROM dates
)`;

export const fetchStudyLogSentenceSummaries: ProgressQuery<FilePathArgs> = {
  sql: `SELECT l.sentence_id AS sentence_id,
  ${IS_COMPLETED} AS is_completed,
  ${IS_STUDYING} AS is_studying,
  l.created_at AS created_at
${LATEST_ENTRIES}
ORDER BY l.sentence_id`,
  params: ({ filePath }) => [filePath],
};

export const fetchStudyLogFileSummary: ProgressQuery<FilePathArgs> = {
  sql: `SELECT COALESCE(SUM(${IS_COMPLETED}), 0) AS completedSentenceCount,
  COALESCE(SUM(${IS_STUDYING}), 0) AS studyingSentenceCount
${LATEST_ENTRIES}`,
  params: ({ filePath }) => [filePath],
};

// One plain read of every entry for the counts and sums. The local days are
// counted by hopping along the created_at index: from an entry's day straight
// to the first entry from the next day's first local instant on, one seek per
// day studied. The hop always moves past the entry it starts from, so an entry
// that a clock falling back over midnight dates to the day before cannot hold
// it in place.
export const fetchTotalStudyLogSummary: ProgressQuery<EmptyArgs> = {
  sql: `WITH RECURSIVE studied(created_at) AS (
  SELECT MIN(created_at) FROM study_logs
  UNION ALL
  SELECT (
    SELECT MIN(n.created_at) FROM study_logs AS n
    WHERE n.created_at >= MAX(
      s.created_at + 1,
      (SELECT ${DAY_START} FROM (SELECT date(s.created_at / 1000, 'unixepoch', 'localtime', '+1 day') AS day))
    )
  )
  FROM studied AS s
  WHERE s.created_at IS NOT NULL
)
SELECT COUNT(*) AS sentenceCount,
  COALESCE(SUM(hint_count), 0) AS hintCount,
  COALESCE(SUM(audio_count), 0) AS audioCount,
  COALESCE(SUM(duration_ms), 0) AS durationMs,
  (SELECT COUNT(created_at) FROM studied) AS days
FROM study_logs`,
  params: () => [],
};

// Each day's entries are one range of the created_at index, read once; the
// ranges do not overlap, so every entry of the window is read exactly once.
// SQLite has no lateral join, so a day's figures leave its subquery together
// as one JSON array (materialized, so the subquery runs once per day, not
// once per column). The last two placeholders bound the entries read: from the
// from-date's first local instant to that of the day after the later of the
// two dates, so a from-date after the to-date gives its own day's figures, as
// the daily stack does.
export const fetchStudyLogDailySummaries: ProgressQuery<DateRangeArgs> = {
  sql: `${DAYS},
bounds AS (
  SELECT (SELECT ${DAY_START} FROM (SELECT first_date AS day)) AS starts_at,
    (SELECT ${DAY_START} FROM (SELECT date(MAX(first_date, last_date), '+1 day') AS day)) AS ends_at
  FROM (SELECT ? AS first_date, ? AS last_date)
),
figures AS MATERIALIZED (
  SELECT d.date AS date, (
    SELECT json_array(
      COUNT(*),
      COALESCE(SUM(${IS_COMPLETED}), 0),
      COALESCE(SUM(${IS_STUDYING}), 0),
      COALESCE(SUM(l.hint_count), 0),
      COALESCE(SUM(l.audio_count), 0),
      COALESCE(SUM(l.duration_ms), 0))
    FROM study_logs AS l
    WHERE l.created_at >= MAX(d.starts_at, b.starts_at) AND l.created_at < MIN(d.ends_at, b.ends_at)
  ) AS f
  FROM days AS d, bounds AS b
)
SELECT date,
  f ->> 0 AS sentenceCount,
  f ->> 1 AS completedSentenceCount,
  f ->> 2 AS studyingSentenceCount,
  f ->> 3 AS hintCount,
  f ->> 4 AS audioCount,
  f ->> 5 AS durationMs
FROM figures
ORDER BY date DESC`,
  params: ({ fromDate, toDate }) => [fromDate, toDate, fromDate, toDate],
};

// The state of the library at the end of each day. An entry counts in the
// state from its own time until the next entry of its sentence supersedes it:
// it adds itself (and its sentence) at its time and takes itself back at the
// time of the entry superseding it. Summing those changes along time, with a
// mark at the end of each day, gives the state at every day's end, however
// many days are asked. Entries with equal times are taken in id order, so one
// of them is the latest. The time of the superseding entry is one window
// function; the differences from the superseded entry would be one per figure.
//
// Only a sentence's latest entry before the first day's end, and those after
// it, count at some day's end: older entries are taken back before the first
// mark. So that entry's time is found first, by grouping the library's
// entries through the (file_path, sentence_id) index without a sort; then
// each sentence's entries are read again, and only those from that time on go
// through the window functions and their sorts, which cost far more per entry
// than the reads. The second read follows the first at once, while SQLite
// still holds the sentence's pages. Every entry at that very time is kept, so
// their id order still decides.
export const fetchStudyLogFileSummaryDailyStack: ProgressQuery<FilePathArgs & DateRangeArgs> = {
  sql: `${DAYS},
sentences AS (
  SELECT file_path, sentence_id,
    MAX(created_at) FILTER (WHERE created_at < (SELECT MIN(ends_at) FROM days)) AS settled_at
  FROM study_logs
  WHERE file_path = ? AND created_at < (SELECT MAX(ends_at) FROM days)
  GROUP BY file_path, sentence_id
),
entries AS (
  SELECT l.sentence_id, l.id, l.created_at, l.hint_count, l.audio_count, l.duration_ms,
    ${IS_COMPLETED} AS is_completed,
    ${IS_STUDYING} AS is_studying
  FROM sentences AS s
  CROSS JOIN study_logs AS l INDEXED BY idx_study_logs_file_path_sentence_id
  WHERE l.file_path = s.file_path AND l.sentence_id = s.sentence_id
    AND (s.settled_at IS NULL OR l.created_at >= s.settled_at)
    AND l.created_at < (SELECT MAX(ends_at) FROM days)
),
spans AS (
  SELECT created_at AS at,
    LEAD(created_at) OVER (PARTITION BY sentence_id ORDER BY created_at, id) AS superseded_at,
    is_completed, is_studying, hint_count, audio_count, duration_ms
  FROM entries
),
changes AS (
  SELECT IIF(sign > 0, at, superseded_at) AS at, NULL AS date,
    sign AS sentences,
    sign * is_completed AS completed,
    sign * is_studying AS studying,
    sign * hint_count AS hints,
    sign * audio_count AS audios,
    sign * duration_ms AS duration
  -- Both changes of a span come from one read of it.
  FROM spans CROSS JOIN (SELECT 1 AS sign UNION ALL SELECT -1) AS signs
  WHERE sign > 0 OR superseded_at IS NOT NULL
  UNION ALL
  SELECT ends_at, date, 0, 0, 0, 0, 0, 0 FROM days
),
states AS (
  SELECT date,
    SUM(sentences) OVER upto AS sentenceCount,
    SUM(completed) OVER upto AS completedSentenceCount,
    SUM(studying) OVER upto AS studyingSentenceCount,
    SUM(hints) OVER upto AS hintCount,
    SUM(audios) OVER upto AS audioCount,
    SUM(duration) OVER upto AS durationMs
  FROM changes
  -- A day's mark comes before an entry made at the next day's first instant.
  WINDOW upto AS (ORDER BY at, date IS NULL ROWS UNBOUNDED PRECEDING)
)
SELECT date, sentenceCount, completedSentenceCount, studyingSentenceCount, hintCount, audioCount, durationMs
FROM states
WHERE date IS NOT NULL AND sentenceCount > 0
ORDER BY date DESC`,
  params: ({ fromDate, toDate, filePath }) => [fromDate, toDate, filePath],
};

export const progressQueries = {
  fetch_study_log_sentence_summaries: fetchStudyLogSentenceSummaries,
  fetch_study_log_file_summary: fetchStudyLogFileSummary,
  fetch_total_study_log_summary: fetchTotalStudyLogSummary,
  fetch_study_log_daily_summaries: fetchStudyLogDailySummaries,
  fetch_study_log_file_summary_daily_stack: fetchStudyLogFileSummaryDailyStack,
} as const;

export type ProgressQueryArgs = {
  [K in ProgressQueryName]: Parameters<(typeof progressQueries)[K]["params"]>[0];
};
