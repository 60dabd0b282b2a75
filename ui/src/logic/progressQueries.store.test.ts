// @vitest-environment node
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, describe, expect, it } from "vitest";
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

const CASES: [ProgressQueryName, Record<string, string>][] = [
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
// Days are local days, so both sides run in the same zone, one with summer time and one without.
describe.skipIf(!existsSync(INVOKE) || !process.env.SPEECHD_ADDRESS).each(["America/Los_Angeles", "Asia/Tokyo"])(
  "progress statements in the core's store in %s",
  (zone) => {
    const home = mkdtempSync(join(tmpdir(), "velmarox-progress-"));
    afterAll(() => rmSync(home, { recursive: true, force: true }));

    it("answer exactly as they do on the same log here", () => {
      const library = join(home, "velmarox");
      const lines = [
        ...ENTRIES.map(([file, sentenceId, hints, audios, durationMs, at]) => ({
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
        ...CASES.map(([name, args]) => {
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
      expect(answers.slice(0, ENTRIES.length)).toEqual(ENTRIES.map(() => ({ reply: null })));

      const db = database(ENTRIES);
      const expected = inTimeZone(zone, () =>
        CASES.map(([name, args]) => ({ reply: run(db, progressQueries[name] as Parameters<typeof run>[1], args) })),
      );
      expect(answers.slice(ENTRIES.length).map((answer) => toCamelKeys(answer))).toEqual(expected);
    });
  },
);
