import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import initSqlJs, { type Database } from "sql.js";
import { beforeAll, expect } from "vitest";
import { toCamelKeys } from "../logic/caseKeys";
import type { ProgressQuery } from "../logic/progressQueries";

// A study log for the progress statements, in memory with the store's schema.

// The store's own schema: its migration script, read as the core embeds it.
const SCHEMA = readFileSync(
  fileURLToPath(new URL("../../../migrations/20240930094122_init.up.sql", import.meta.url)),
  "utf8",
);
export type Entry = [file: string, sentence: string, hints: number, audios: number, durationMs: number, at: string];

let SQL: Awaited<ReturnType<typeof initSqlJs>>;
beforeAll(async () => {
  SQL = await initSqlJs();
});

export function database(entries: Entry[]): Database {
  const db = new SQL.Database();
  db.run(SCHEMA);
  for (const [file, sentence, hints, audios, durationMs, at] of entries) {
    db.run(
      "insert into study_logs (file_path, sentence_id, hint_count, audio_count, duration_ms, created_at) values (?, ?, ?, ?, ?, ?)",
      [file, sentence, hints, audios, durationMs, Date.parse(at)],
    );
  }
  return db;
}

// Rows as the interface reads them: bound text parameters, camelCase columns.
export function run<A>(db: Database, query: ProgressQuery<A>, args: A): Record<string, unknown>[] {
  const params = query.params(args);
  expect(params.every((p) => typeof p === "string")).toBe(true);
  const statement = db.prepare(query.sql);
  statement.bind(params);
  const rows: Record<string, unknown>[] = [];
  while (statement.step()) rows.push(toCamelKeys(statement.getAsObject()));
  statement.free();
  return rows;
}

// Runs `body` with the process (and so sql.js's 'localtime') in another time zone.
export function inTimeZone<T>(zone: string, body: () => T): T {
  const saved = process.env.TZ;
  process.env.TZ = zone;
  try {
    return body();
  } finally {
    process.env.TZ = saved;
  }
}

export const A = "a.velmarox.yaml";
export const B = "b.velmarox.yaml";

// s1: first with a hint, two days later without help; s2: one replay.
// The same key s1 also appears in library B, clean.
export const LOG: Entry[] = [
  [A, "s1", 1, 0, 4000, "2024-10-01T01:00:00Z"],
  [A, "s2", 0, 1, 3000, "2024-10-02T01:00:00Z"],
  [A, "s1", 0, 0, 2000, "2024-10-03T01:00:00Z"],
  [B, "s1", 0, 0, 1000, "2024-10-02T02:00:00Z"],
];
