// The five progress statements. The store runs them blindly through
// `fetch_rows_by_query`, so their texts and parameter orders are the whole
// contract: values are always bound, never written into the SQL.
//
// Days are +09:00 calendar dates: date(created_at / 1000, 'unixepoch', '+9 hours').
// Only the all-time day count uses the machine's local calendar.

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

const IS_COMPLETED = "CASE WHEN l.hint_count = 0 AND l.audio_count = 0 THEN 1 ELSE 0 END";
const IS_STUDYING = "CASE WHEN l.hint_count <> 0 OR l.audio_count <> 0 THEN 1 ELSE 0 END";

// The latest entries of each sentence of one library. The first placeholder
// chooses the latest time per sentence, the second matches the rows to it;
// equal latest times give one row each.
const LATEST_ENTRIES = `FROM study_logs AS l
JOIN (
  SELECT sentence_id, MAX(created_at) AS latest_created_at
  FROM study_logs
  WHERE file_path = ?
  GROUP BY sentence_id
) AS m ON m.sentence_id = l.sentence_id AND m.latest_created_at = l.created_at
WHERE l.file_path = ?`;

// Every calendar day from the first placeholder through the second. A first
// date after the second still yields itself; an invalid one yields nothing.
const DATE_LIST = `WITH RECURSIVE dates(date, last_date) AS (
  SELECT first_date, last_date FROM (SELECT date(?) AS first_date, ? AS last_date) WHERE first_date IS NOT NULL
  UNION ALL
  SELECT date(date, '+1 day'), last_date FROM dates WHERE date < last_date
)`;

export const fetchStudyLogSentenceSummaries: ProgressQuery<FilePathArgs> = {
  sql: `SELECT l.sentence_id AS sentence_id,
  ${IS_COMPLETED} AS is_completed,
  ${IS_STUDYING} AS is_studying,
  l.created_at AS created_at
${LATEST_ENTRIES}
ORDER BY l.sentence_id`,
  params: ({ filePath }) => [filePath, filePath],
};

export const fetchStudyLogFileSummary: ProgressQuery<FilePathArgs> = {
  sql: `SELECT COALESCE(SUM(${IS_COMPLETED}), 0) AS completedSentenceCount,
  COALESCE(SUM(${IS_STUDYING}), 0) AS studyingSentenceCount
${LATEST_ENTRIES}`,
  params: ({ filePath }) => [filePath, filePath],
};

export const fetchTotalStudyLogSummary: ProgressQuery<EmptyArgs> = {
  sql: `SELECT COUNT(*) AS sentenceCount,
  COALESCE(SUM(hint_count), 0) AS hintCount,
  COALESCE(SUM(audio_count), 0) AS audioCount,
  COALESCE(SUM(duration_ms), 0) AS durationMs,
  COUNT(DISTINCT date(created_at / 1000, 'unixepoch', 'localtime')) AS days
FROM study_logs`,
  params: () => [],
};

// The entries read are bounded by time (served by the created_at index):
// from 00:00 +09:00 of the first date to 00:00 +09:00 after the last.
export const fetchStudyLogDailySummaries: ProgressQuery<DateRangeArgs> = {
  sql: `${DATE_LIST}
SELECT d.date AS date,
  COUNT(l.id) AS sentenceCount,
  COALESCE(SUM(${IS_COMPLETED}), 0) AS completedSentenceCount,
  COALESCE(SUM(${IS_STUDYING}), 0) AS studyingSentenceCount,
  COALESCE(SUM(l.hint_count), 0) AS hintCount,
  COALESCE(SUM(l.audio_count), 0) AS audioCount,
  COALESCE(SUM(l.duration_ms), 0) AS durationMs
FROM dates AS d
LEFT JOIN (
  SELECT *, date(created_at / 1000, 'unixepoch', '+9 hours') AS day
  FROM study_logs
  WHERE created_at >= (CAST(strftime('%s', ?) AS INTEGER) - 32400) * 1000
    AND created_at < (CAST(strftime('%s', ?, '+1 day') AS INTEGER) - 32400) * 1000
) AS l ON l.day = d.date
GROUP BY d.date
ORDER BY d.date DESC`,
  params: ({ fromDate, toDate }) => [fromDate, toDate, fromDate, toDate],
};

export const fetchStudyLogFileSummaryDailyStack: ProgressQuery<FilePathArgs & DateRangeArgs> = {
  sql: `${DATE_LIST},
latest AS (
  SELECT d.date AS date, e.hint_count, e.audio_count, e.duration_ms,
    ROW_NUMBER() OVER (PARTITION BY d.date, e.sentence_id ORDER BY e.created_at DESC) AS rank
  FROM dates AS d
  JOIN (
    SELECT *, date(created_at / 1000, 'unixepoch', '+9 hours') AS day
    FROM study_logs
    WHERE file_path = ?
  ) AS e ON e.day <= d.date
)
SELECT l.date AS date,
  COUNT(*) AS sentenceCount,
  SUM(${IS_COMPLETED}) AS completedSentenceCount,
  SUM(${IS_STUDYING}) AS studyingSentenceCount,
  SUM(l.hint_count) AS hintCount,
  SUM(l.audio_count) AS audioCount,
  SUM(l.duration_ms) AS durationMs
FROM latest AS l
WHERE l.rank = 1
GROUP BY l.date
ORDER BY l.date DESC`,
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
