// @vitest-environment node
import { describe, expect, it } from "vitest";
import { A, B, database, inTimeZone, LOG, run, type Entry } from "../test/studyLog";
import {
  fetchStudyLogDailySummaries,
  fetchStudyLogFileSummary,
  fetchStudyLogFileSummaryDailyStack,
  fetchStudyLogSentenceSummaries,
  fetchTotalStudyLogSummary,
  progressQueries,
  type ProgressQueryName,
} from "./progressQueries";

describe("per-library statements", () => {
  it("find nothing for a library that was never studied", () => {
    const db = database(LOG);
    const filePath = "never.velmarox.yaml";
    expect(run(db, fetchStudyLogSentenceSummaries, { filePath })).toEqual([]);
    expect(run(db, fetchStudyLogFileSummary, { filePath })).toEqual([
      { completedSentenceCount: 0, studyingSentenceCount: 0 },
    ]);
    expect(
      run(db, fetchStudyLogFileSummaryDailyStack, { filePath, fromDate: "2024-09-28", toDate: "2024-10-05" }),
    ).toEqual([]);
  });

  it("judge each sentence by its latest entry of its own library", () => {
    const db = database(LOG);
    expect(run(db, fetchStudyLogSentenceSummaries, { filePath: A })).toEqual([
      { sentenceId: "s1", isCompleted: 1, isStudying: 0, createdAt: Date.parse("2024-10-03T01:00:00Z") },
      { sentenceId: "s2", isCompleted: 0, isStudying: 1, createdAt: Date.parse("2024-10-02T01:00:00Z") },
    ]);
    expect(run(db, fetchStudyLogFileSummary, { filePath: A })).toEqual([
      { completedSentenceCount: 1, studyingSentenceCount: 1 },
    ]);
    expect(run(db, fetchStudyLogFileSummary, { filePath: B })).toEqual([
      { completedSentenceCount: 1, studyingSentenceCount: 0 },
    ]);
  });

  it("give one sentence-summary row per entry sharing the latest time, in byte order of the key", () => {
    const db = database([
      [A, "é", 0, 0, 1, "2024-10-01T00:00:00Z"],
      [A, "z", 0, 0, 1, "2024-10-01T00:00:00Z"],
      [A, "Z", 1, 0, 1, "2024-10-01T00:00:00Z"],
      [A, "Z", 0, 0, 1, "2024-10-01T00:00:00Z"],
    ]);
    const rows = run(db, fetchStudyLogSentenceSummaries, { filePath: A });
    expect(rows.map((r) => r.sentenceId)).toEqual(["Z", "Z", "z", "é"]);
    expect(rows.filter((r) => r.sentenceId === "Z").map((r) => r.isStudying).sort()).toEqual([0, 1]);
  });

  it("stack the library's state at the end of each local day, newest first", () => {
    const db = database(LOG);
    const rows = run(db, fetchStudyLogFileSummaryDailyStack, {
      filePath: A,
      fromDate: "2024-09-30",
      toDate: "2024-10-04",
    });
    expect(rows.map((r) => [r.date, r.sentenceCount, r.completedSentenceCount, r.studyingSentenceCount])).toEqual([
      ["2024-10-04", 2, 1, 1],
      ["2024-10-03", 2, 1, 1],
      ["2024-10-02", 2, 0, 2],
      ["2024-10-01", 1, 0, 1],
    ]);
    expect(rows[0]).toMatchObject({ hintCount: 0, audioCount: 1, durationMs: 5000 });
    expect(rows[3]).toMatchObject({ hintCount: 1, audioCount: 0, durationMs: 4000 });
  });

  it("stack from the entry latest by time, then id, before the window, whatever the order they were written", () => {
    const db = database([
      [A, "s1", 0, 0, 1000, "2024-09-29T10:00:00Z"],
      // The same time, written later: this one is the latest.
      [A, "s1", 1, 0, 2000, "2024-09-29T10:00:00Z"],
      // Written last, but made earlier.
      [A, "s1", 0, 0, 4000, "2024-09-28T10:00:00Z"],
      [A, "s1", 0, 0, 8000, "2024-10-02T10:00:00Z"],
      [A, "s2", 0, 1, 16000, "2024-10-03T10:00:00Z"],
    ]);
    const rows = inTimeZone("UTC", () =>
      run(db, fetchStudyLogFileSummaryDailyStack, { filePath: A, fromDate: "2024-10-01", toDate: "2024-10-03" }),
    );
    expect(rows).toEqual([
      { date: "2024-10-03", sentenceCount: 2, completedSentenceCount: 1, studyingSentenceCount: 1, hintCount: 0, audioCount: 1, durationMs: 24000 },
      { date: "2024-10-02", sentenceCount: 1, completedSentenceCount: 1, studyingSentenceCount: 0, hintCount: 0, audioCount: 0, durationMs: 8000 },
      { date: "2024-10-01", sentenceCount: 1, completedSentenceCount: 0, studyingSentenceCount: 1, hintCount: 1, audioCount: 0, durationMs: 2000 },
    ]);
  });
});

describe("daily summaries", () => {
  it("count every library's entries under their local date and list empty dates with zeros", () => {
    const db = database([
      ...LOG,
      // 16:00 UTC on the 4th is already the 5th at +09:00.
      [B, "late", 0, 2, 60000, "2024-10-04T16:00:00Z"],
      // 15:00 UTC on the 3rd is exactly 00:00 of the 4th at +09:00.
      [A, "edge", 1, 0, 500, "2024-10-03T15:00:00Z"],
      // Outside the window on both sides.
      [A, "before", 0, 0, 1, "2024-09-30T14:59:59Z"],
      [A, "after", 0, 0, 1, "2024-10-05T15:00:00Z"],
    ]);
    // A +09:00 machine.
    const rows = inTimeZone("Asia/Tokyo", () =>
      run(db, fetchStudyLogDailySummaries, { fromDate: "2024-10-01", toDate: "2024-10-05" }),
    );
    expect(rows).toEqual([
      { date: "2024-10-05", sentenceCount: 1, completedSentenceCount: 0, studyingSentenceCount: 1, hintCount: 0, audioCount: 2, durationMs: 60000 },
      { date: "2024-10-04", sentenceCount: 1, completedSentenceCount: 0, studyingSentenceCount: 1, hintCount: 1, audioCount: 0, durationMs: 500 },
      { date: "2024-10-03", sentenceCount: 1, completedSentenceCount: 1, studyingSentenceCount: 0, hintCount: 0, audioCount: 0, durationMs: 2000 },
      { date: "2024-10-02", sentenceCount: 2, completedSentenceCount: 1, studyingSentenceCount: 1, hintCount: 0, audioCount: 1, durationMs: 4000 },
      { date: "2024-10-01", sentenceCount: 1, completedSentenceCount: 0, studyingSentenceCount: 1, hintCount: 1, audioCount: 0, durationMs: 4000 },
    ]);
  });

  it.each([
    ["a from-date after the to-date yields the from-date alone", "2024-10-05", "2024-10-01", ["2024-10-05"]],
    ["an invalid from-date yields no dates", "not a date", "2024-10-01", []],
    ["a window across a month end", "2024-02-27", "2024-03-01", ["2024-03-01", "2024-02-29", "2024-02-28", "2024-02-27"]],
  ])("%s", (_, fromDate, toDate, dates) => {
    const rows = run(database([]), fetchStudyLogDailySummaries, { fromDate, toDate });
    expect(rows.map((r) => r.date)).toEqual(dates);
    expect(rows.every((r) => r.sentenceCount === 0 && r.durationMs === 0)).toBe(true);
  });
});

// Neither statement may walk the calendar from a date that is not one: an
// unparsable to-date would never be reached, and date() reads a day the month
// lacks as one of the next month.
it.each([
  ["2024-10-01", "x"],
  ["x", "2024-10-03"],
  ["2024-10-01", "2024-02-30"],
  ["2024-02-30", "2024-10-03"],
  ["2024-10-1", "2024-10-03"],
])("the daily statements give no rows from %s to %s", (fromDate, toDate) => {
  const db = database(LOG);
  expect(run(db, fetchStudyLogDailySummaries, { fromDate, toDate })).toEqual([]);
  expect(run(db, fetchStudyLogFileSummaryDailyStack, { fromDate, toDate, filePath: A })).toEqual([]);
});

describe("total summary", () => {
  it("is all zeros for an empty log", () => {
    expect(run(database([]), fetchTotalStudyLogSummary, {})).toEqual([
      { sentenceCount: 0, hintCount: 0, audioCount: 0, durationMs: 0, days: 0 },
    ]);
  });

  it.each([
    ["UTC", 2],
    ["Asia/Tokyo", 3],
  ])("counts attempts and the local days of %s", (zone, days) => {
    // At +09:00 the second entry is already the 5th; in UTC it is still the 4th.
    const db = database([
      [A, "s1", 1, 2, 1000, "2024-10-04T01:00:00Z"],
      [A, "s1", 0, 0, 2000, "2024-10-04T16:00:00Z"],
      [B, "s1", 0, 1, 3000, "2024-10-06T12:00:00Z"],
    ]);
    expect(inTimeZone(zone, () => run(db, fetchTotalStudyLogSummary, {}))).toEqual([
      { sentenceCount: 3, hintCount: 1, audioCount: 3, durationMs: 6000, days },
    ]);
  });
});

describe("days where clocks change", () => {
  // Los Angeles: 3 November 2024 lasts 25 hours (00:00 PDT is 07:00 UTC, the
  // next midnight, in PST, is 08:00 UTC on the 4th).
  const ENTRIES: Entry[] = [
    [A, "s1", 1, 0, 1000, "2024-11-03T06:59:59Z"], // 2 Nov 23:59:59 PDT
    [A, "s2", 0, 0, 2000, "2024-11-03T07:00:00Z"], // 3 Nov 00:00 PDT
    [A, "s1", 0, 0, 4000, "2024-11-04T07:59:59Z"], // 3 Nov 23:59:59 PST
    [B, "s3", 0, 1, 8000, "2024-11-04T08:00:00Z"], // 4 Nov 00:00 PST
  ];
  const range = { fromDate: "2024-11-01", toDate: "2024-11-04" };

  it("bound each local day by its own midnights", () => {
    const db = database(ENTRIES);
    inTimeZone("America/Los_Angeles", () => {
      expect(run(db, fetchStudyLogDailySummaries, range).map((r) => [r.date, r.sentenceCount, r.durationMs])).toEqual([
        ["2024-11-04", 1, 8000],
        ["2024-11-03", 2, 6000],
        ["2024-11-02", 1, 1000],
        ["2024-11-01", 0, 0],
      ]);
      expect(
        run(db, fetchStudyLogFileSummaryDailyStack, { ...range, filePath: A }).map((r) => [
          r.date,
          r.completedSentenceCount,
          r.studyingSentenceCount,
        ]),
      ).toEqual([
        ["2024-11-04", 2, 0],
        ["2024-11-03", 2, 0],
        ["2024-11-02", 0, 1],
      ]);
      expect(run(db, fetchTotalStudyLogSummary, {})[0].days).toBe(3);
    });
  });
});

describe("a from-date after the to-date", () => {
  it("gives the from-date's own figures in both daily statements", () => {
    const db = database(LOG);
    const forward = { fromDate: "2024-10-01", toDate: "2024-10-03" };
    const reversed = { fromDate: "2024-10-02", toDate: "2024-10-01" };
    const dayOf = (rows: Record<string, unknown>[]) => rows.filter((r) => r.date === "2024-10-02");
    expect(run(db, fetchStudyLogDailySummaries, reversed)).toEqual(dayOf(run(db, fetchStudyLogDailySummaries, forward)));
    expect(run(db, fetchStudyLogFileSummaryDailyStack, { ...reversed, filePath: A })).toEqual(
      dayOf(run(db, fetchStudyLogFileSummaryDailyStack, { ...forward, filePath: A })),
    );
    expect(run(db, fetchStudyLogDailySummaries, reversed)[0]).toMatchObject({ sentenceCount: 2 });
  });
});

// Each statement reaches the entries it needs through an index: no full scan
// of the log where a range serves, no second pass through an automatic index,
// no sort of the window's entries for grouping. A per-library statement reads
// each sentence again by its own index range, not the library's nor a time's.
describe("query plans", () => {
  const range = { fromDate: "2024-10-01", toDate: "2024-10-08" };
  const BY_LIBRARY = [
    "USING INDEX idx_study_logs_file_path_sentence_id (file_path=?)",
    "USING INDEX idx_study_logs_file_path_sentence_id (file_path=? AND sentence_id=?)",
  ];
  it.each<[ProgressQueryName, Record<string, string>, string[]]>([
    ["fetch_study_log_sentence_summaries", { filePath: A }, BY_LIBRARY],
    ["fetch_study_log_file_summary", { filePath: A }, BY_LIBRARY],
    ["fetch_study_log_file_summary_daily_stack", { filePath: A, ...range }, BY_LIBRARY],
    ["fetch_study_log_daily_summaries", range, ["USING INDEX idx_study_logs_created_at (created_at>? AND created_at<?)"]],
    ["fetch_total_study_log_summary", {}, ["USING COVERING INDEX idx_study_logs_created_at (created_at>?)"]],
  ])("%s reads its entries through the index", (name, args, accesses) => {
    const query = progressQueries[name] as { sql: string; params: (a: Record<string, string>) => string[] };
    const plan = database(LOG)
      .exec(`EXPLAIN QUERY PLAN ${query.sql}`, query.params(args))[0]
      .values.map((row) => String(row[3]));
    for (const access of accesses) expect(plan.filter((line) => line.endsWith(access))).toHaveLength(1);
    expect(plan.filter((line) => /^SCAN (study_logs|l|n)$/.test(line))).toEqual(
      name === "fetch_total_study_log_summary" ? ["SCAN study_logs"] : [],
    );
    expect(plan.filter((line) => /AUTOMATIC|GROUP BY/.test(line))).toEqual([]);
  });
});
