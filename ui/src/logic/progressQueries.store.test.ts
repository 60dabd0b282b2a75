// @vitest-environment node
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { A, B, database, inTimeZone, LOG, run, type Entry } from "../test/studyLog";
import { toCamelKeys } from "./caseKeys";
import { progressQueries, type ProgressQueryName } from "./progressQueries";

// The store runs the statements it is sent without knowing them, so the only
// proof that it and the interface agree is to run them in the real core. The
// headless runner exists once the native build has run (as in `make test`).
const INVOKE = fileURLToPath(new URL("../../../build/velmarox-invoke", import.meta.url));

const ENTRIES: Entry[] = [
  ...LOG,
  [B, "late", 0, 2, 60000, "2024-10-04T16:00:00Z"],
  // Around the end of summer time in Los Angeles (3 November 2024 lasts 25 hours).
  [A, "s1", 1, 0, 1000, "2024-11-03T06:59:59Z"],
  [A, "s2", 0, 0, 2000, "2024-11-04T07:59:59Z"],
  [A, "s3", 0, 1, 3000, "2024-11-04T08:00:00Z"],
];

type Case = [ProgressQueryName, Record<string, string>];

const CASES: Case[] = [
  ["fetch_study_log_sentence_summaries", { filePath: A }],
  ["fetch_study_log_file_summary", { filePath: A }],
  ["fetch_total_study_log_summary", {}],
  ["fetch_study_log_daily_summaries", { fromDate: "2024-09-30", toDate: "2024-10-05" }],
  ["fetch_study_log_file_summary_daily_stack", { filePath: A, fromDate: "2024-09-30", toDate: "2024-10-04" }],
  ["fetch_study_log_daily_summaries", { fromDate: "2024-11-01", toDate: "2024-11-05" }],
  ["fetch_study_log_file_summary_daily_stack", { filePath: A, fromDate: "2024-11-01", toDate: "2024-11-05" }],
  // A library never studied, and a from-date after the to-date.
  ["fetch_study_log_file_summary", { filePath: "never.velmarox.yaml" }],
  ["fetch_study_log_sentence_summaries", { filePath: "never.velmarox.yaml" }],
  ["fetch_study_log_file_summary_daily_stack", { filePath: "never.velmarox.yaml", fromDate: "2024-10-01", toDate: "2024-10-03" }],
  ["fetch_study_log_daily_summaries", { fromDate: "2024-10-05", toDate: "2024-09-30" }],
  ["fetch_study_log_file_summary_daily_stack", { filePath: A, fromDate: "2024-10-02", toDate: "2024-09-30" }],
];

// The core starts only beside a speech service; the test run provides a private one.
const CORE = existsSync(INVOKE) && !!process.env.SPEECHD_ADDRESS;

// Writes the entries through the core's insert_study_log, then runs each case there in the zone
// given, and returns the rows as the interface reads them.
function inCore(zone: string, entries: Entry[], cases: Case[]): unknown[] {
  const home = mkdtempSync(join(tmpdir(), "velmarox-progress-"));
  try {
    const library = join(home, "velmarox");
    const lines = [
      ...entries.map(([file, sentenceId, hints, audios, durationMs, at]) => ({
        cmd: "insert_study_log",
        args: {
          req: {
            file_path: join(library, file),
            sentence_id: sentenceId,
            hint_count: hints,
            audio_count: audios,
            duration_ms: durationMs,
            created_at: Date.parse(at),
          },
        },
      })),
      ...cases.map(([name, args]) => {
        const query = progressQueries[name] as { sql: string; params: (a: Record<string, string>) => string[] };
        return { cmd: "fetch_rows_by_query", args: { req: { sql: query.sql, params: query.params(args) } } };
      }),
    ];
    const result = spawnSync(INVOKE, {
      input: lines.map((line) => JSON.stringify(line)).join("\n") + "\n",
      encoding: "utf8",
      timeout: 60_000,
      env: {
        PATH: process.env.PATH,
        HOME: home,
        XDG_CONFIG_HOME: join(home, "config"),
        TZ: zone,
        SPEECHD_ADDRESS: process.env.SPEECHD_ADDRESS,
        SDL_AUDIODRIVER: "dummy",
      },
    });
    const answers = result.stdout
      .split("\n")
      .filter((line) => line.startsWith('{"reply"') || line.startsWith('{"reject"'))
      .map((line) => JSON.parse(line));
    expect(answers.slice(0, entries.length)).toEqual(entries.map(() => ({ reply: null })));
    // A refusal stays whole, so that its message shows.
    return answers.slice(entries.length).map((answer) => ("reply" in answer ? toCamelKeys(answer.reply) : answer));
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}

function here(zone: string, entries: Entry[], cases: Case[]): unknown[] {
  const db = database(entries);
  return inTimeZone(zone, () =>
    cases.map(([name, args]) => run(db, progressQueries[name] as Parameters<typeof run>[1], args)),
  );
}

// Days are local days, so both sides run in the same zone, one with summer time and one without.
describe.skipIf(!CORE).each(["America/Los_Angeles", "Asia/Tokyo"])(
  "progress statements in the core's store in %s",
  (zone) => {
    it("answer exactly as they do on the same log here", () => {
      expect(inCore(zone, ENTRIES, CASES)).toEqual(here(zone, ENTRIES, CASES));
    });
  },
);

// Three entries late on a local day and one at the next day's first instant, which is 01:00 where
// the clock jumps over midnight (Beirut) and the first of two midnights where it falls back over
// it (Amman). Each entry belongs to its own local day, in every statement that counts days.
describe.each([
  ["UTC", "2026-03-28", "2026-03-29", "2026-03-29T00:00:00Z"],
  ["Asia/Tokyo", "2026-03-28", "2026-03-29", "2026-03-28T15:00:00Z"],
  ["Asia/Beirut", "2026-03-28", "2026-03-29", "2026-03-28T22:00:00Z"],
  ["Asia/Amman", "2015-10-29", "2015-10-30", "2015-10-29T21:00:00Z"],
])("local days in %s: %s, then %s from %s on", (zone, before, day, firstInstant) => {
  const at = (minutes: number) => new Date(Date.parse(firstInstant) + minutes * 60_000).toISOString();
  const entries: Entry[] = [
    [A, "s1", 0, 0, 1000, at(-50)],
    [A, "s2", 1, 0, 2000, at(-40)],
    [A, "s3", 0, 1, 4000, at(-20)],
    [A, "s4", 0, 0, 8000, at(0)],
  ];
  const window = { fromDate: before, toDate: day };
  const cases: Case[] = [
    ["fetch_study_log_daily_summaries", window],
    ["fetch_study_log_file_summary_daily_stack", { ...window, filePath: A }],
    ["fetch_total_study_log_summary", {}],
  ];
  const expected = [
    [
      { date: day, sentenceCount: 1, completedSentenceCount: 1, studyingSentenceCount: 0, hintCount: 0, audioCount: 0, durationMs: 8000 },
      { date: before, sentenceCount: 3, completedSentenceCount: 1, studyingSentenceCount: 2, hintCount: 1, audioCount: 1, durationMs: 7000 },
    ],
    [
      { date: day, sentenceCount: 4, completedSentenceCount: 2, studyingSentenceCount: 2, hintCount: 1, audioCount: 1, durationMs: 15000 },
      { date: before, sentenceCount: 3, completedSentenceCount: 1, studyingSentenceCount: 2, hintCount: 1, audioCount: 1, durationMs: 7000 },
    ],
    [{ sentenceCount: 4, hintCount: 1, audioCount: 1, durationMs: 15000, days: 2 }],
  ];

  it("here", () => expect(here(zone, entries, cases)).toEqual(expected));
  it.skipIf(!CORE)("in the core's store", () => expect(inCore(zone, entries, cases)).toEqual(expected));
});
