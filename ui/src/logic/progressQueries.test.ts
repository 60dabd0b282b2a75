// @vitest-environment node
import { describe, expect, it } from "vitest";
import { A, B, database, LOG, run } from "../test/studyLog";
import {
  fetchStudyLogDailySummaries,
  fetchStudyLogFileSummary,
  fetchStudyLogFileSummaryDailyStack,
  fetchStudyLogSentenceSummaries,
  fetchTotalStudyLogSummary,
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

  it("stack the library's state at the end of each +09:00 day, newest first", () => {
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
});

describe("daily summaries", () => {
  it("count every library's entries under their +09:00 date and list empty dates with zeros", () => {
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
    const rows = run(db, fetchStudyLogDailySummaries, { fromDate: "2024-10-01", toDate: "2024-10-05" });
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

describe("total summary", () => {
  it("is all zeros for an empty log", () => {
    expect(run(database([]), fetchTotalStudyLogSummary, {})).toEqual([
      { sentenceCount: 0, hintCount: 0, audioCount: 0, durationMs: 0, days: 0 },
    ]);
  });

  it("counts attempts and local days, which may differ from +09:00 days", () => {
    // Tests run in UTC: both entries fall on 2024-10-04 locally, while at
    // +09:00 the second is already the 5th.
    const db = database([
      [A, "s1", 1, 2, 1000, "2024-10-04T01:00:00Z"],
      [A, "s1", 0, 0, 2000, "2024-10-04T16:00:00Z"],
      [B, "s1", 0, 1, 3000, "2024-10-06T12:00:00Z"],
    ]);
    expect(run(db, fetchTotalStudyLogSummary, {})).toEqual([
      { sentenceCount: 3, hintCount: 1, audioCount: 3, durationMs: 6000, days: 2 },
    ]);
  });
});
