// @vitest-environment node
// The progress statements run by the real store (build/velmarox-invoke, through
// `fetch_rows_by_query`) must give the rows that the same statements give over
// the same log in sql.js, where progressQueries.test.ts pins their values.
// The store's SQLite, its text binding and its cell reading (a NULL cell reads
// as 0) can each make the two disagree.
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import initSqlJs from "sql.js";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { progressQueries, type ProgressQueryArgs, type ProgressQueryName } from "./progressQueries";

const INVOKE = fileURLToPath(new URL("../../../build/velmarox-invoke", import.meta.url));

type Entry = [file: string, sentence: string, hints: number, audios: number, durationMs: number, at: string];
type Case = { [K in ProgressQueryName]: [K, ProgressQueryArgs[K]] }[ProgressQueryName];

const A = "a.velmarox.yaml";
const B = "b.velmarox.yaml";

const LOG: Entry[] = [
  [A, "s1", 1, 0, 4000, "2024-10-01T01:00:00Z"],
  [A, "s2", 0, 1, 3000, "2024-10-02T01:00:00Z"],
  [A, "s1", 0, 0, 2000, "2024-10-03T01:00:00Z"],
  [B, "s1", 0, 0, 1000, "2024-10-02T02:00:00Z"],
  // 16:00 UTC is the next day at +09:00; 15:00 UTC is exactly its midnight.
  [B, "late", 0, 2, 60000, "2024-10-04T16:00:00Z"],
  [A, "edge", 1, 0, 500, "2024-10-03T15:00:00Z"],
  // Keys that differ only in case and beyond ASCII, at one time.
  [A, "é", 0, 0, 1, "2024-10-06T00:00:00Z"],
  [A, "Z", 1, 0, 1, "2024-10-06T00:00:00Z"],
  [A, "z", 0, 0, 1, "2024-10-06T00:00:00Z"],
];

const CASES: Case[] = [
  ["fetch_study_log_sentence_summaries", { filePath: A }],
  ["fetch_study_log_sentence_summaries", { filePath: "never.velmarox.yaml" }],
  ["fetch_study_log_file_summary", { filePath: A }],
  ["fetch_study_log_file_summary", { filePath: B }],
  ["fetch_study_log_file_summary", { filePath: "never.velmarox.yaml" }],
  ["fetch_total_study_log_summary", {}],
  ["fetch_study_log_daily_summaries", { fromDate: "2024-09-29", toDate: "2024-10-07" }],
  ["fetch_study_log_daily_summaries", { fromDate: "2024-10-05", toDate: "2024-10-01" }],
  ["fetch_study_log_daily_summaries", { fromDate: "not a date", toDate: "2024-10-01" }],
  ["fetch_study_log_file_summary_daily_stack", { filePath: A, fromDate: "2024-09-30", toDate: "2024-10-07" }],
  ["fetch_study_log_file_summary_daily_stack", { filePath: B, fromDate: "2024-10-01", toDate: "2024-10-05" }],
  ["fetch_study_log_file_summary_daily_stack", { filePath: "never.velmarox.yaml", fromDate: "2024-10-01", toDate: "2024-10-05" }],
];

function request([name, args]: Case) {
  const query = progressQueries[name] as { sql: string; params: (a: typeof args) => string[] };
  return { sql: query.sql, params: query.params(args) };
}

type Answer = { reply?: unknown; reject?: unknown };

// One run of the store: the cases over the empty log, the log's inserts, the cases again.
function runStore(home: string): { empty: Answer[]; inserts: Answer[]; filled: Answer[] } {
  const root = join(home, "velmarox");
  const queries = CASES.map((c) => ({ cmd: "fetch_rows_by_query", args: { req: request(c) } }));
  const inserts = LOG.map(([file, sentence, hints, audios, durationMs, at]) => ({
    cmd: "insert_study_log",
    args: {
      req: {
        file_path: join(root, file),
        sentence_id: sentence,
        hint_count: hints,
        audio_count: audios,
        duration_ms: durationMs,
        created_at: Date.parse(at),
      },
    },
  }));
  const lines = [...queries, ...inserts, ...queries].map((line) => JSON.stringify(line) + "\n").join("");
  const run = spawnSync(INVOKE, [], {
    input: lines,
    encoding: "utf8",
    env: { HOME: home, TZ: "UTC", PATH: "/usr/bin:/bin" },
    timeout: 60_000,
  });
  expect(run.status, run.stderr).toBe(0);
  const answers: Answer[] = run.stdout.trim().split("\n").map((line) => JSON.parse(line));
  expect(answers).toHaveLength(2 * CASES.length + LOG.length);
  return {
    empty: answers.slice(0, CASES.length),
    inserts: answers.slice(CASES.length, CASES.length + LOG.length),
    filled: answers.slice(CASES.length + LOG.length),
  };
}

async function runSqlJs(entries: Entry[]): Promise<unknown[]> {
  const SQL = await initSqlJs();
  const db = new SQL.Database();
  db.run(`create table study_logs (
    id integer primary key autoincrement not null, file_path text not null, sentence_id text not null,
    hint_count integer not null, audio_count integer not null, duration_ms integer not null,
    created_at integer not null)`);
  for (const [file, sentence, hints, audios, durationMs, at] of entries) {
    db.run(
      "insert into study_logs (file_path, sentence_id, hint_count, audio_count, duration_ms, created_at) values (?, ?, ?, ?, ?, ?)",
      [file, sentence, hints, audios, durationMs, Date.parse(at)],
    );
  }
  return CASES.map((c) => {
    const { sql, params } = request(c);
    const statement = db.prepare(sql);
    statement.bind(params);
    const rows: unknown[] = [];
    while (statement.step()) rows.push(statement.getAsObject());
    statement.free();
    return rows;
  });
}

// `make test` builds the store before the interface tests run; a bare `npm test`
// in ui/ may not have it, but CI must never skip.
const haveStore = existsSync(INVOKE);
if (!haveStore && process.env.CI) throw new Error(`${INVOKE} is missing: build the core before the interface tests`);

describe.skipIf(!haveStore)("progress statements in the store", () => {
  let home: string;
  let store: ReturnType<typeof runStore>;
  beforeAll(() => {
    home = mkdtempSync(join(tmpdir(), "velmarox-progress-"));
    store = runStore(home);
  });
  afterAll(() => rmSync(home, { recursive: true, force: true }));

  it("accept the log through insert_study_log under the library's relative path", () => {
    expect(store.inserts).toEqual(LOG.map(() => ({ reply: null })));
  });

  it.each([
    ["an empty log", [] as Entry[], "empty" as const],
    ["the fixture log", LOG, "filled" as const],
  ])("give the rows sql.js gives over %s", async (_, entries, part) => {
    const expected = await runSqlJs(entries);
    CASES.forEach((c, i) => {
      expect(store[part][i], JSON.stringify(c)).toEqual({ reply: expected[i] });
    });
  });
});
