import { screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { StubClient } from "../client/stubClient";
import type { DailySummaryRow } from "../client/types";
import { datesBetween, lastWeekRange } from "../logic/dates";
import { library, renderRoute, sentence } from "../test/render";

// The real charts, drawn at a clock just past a month's turn. jsdom measures
// no text, so the chart's own label measurement is given a plain 7 pixels per
// character: wide enough that a label too long for its band would be dropped.
beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.useFakeTimers({ toFake: ["Date"], shouldAdvanceTime: true });
  vi.setSystemTime(new Date("2027-01-03T12:00:00Z"));
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    const text = this.textContent ?? "";
    return { width: 7 * text.length, height: text ? 15 : 0, x: 0, y: 0, top: 0, left: 0, bottom: 0, right: 0 } as DOMRect;
  });
});
afterEach(() => vi.useRealTimers());

const WEEK = ["12 月 27 日", "12 月 28 日", "12 月 29 日", "12 月 30 日", "12 月 31 日", "1 日", "昨日", "今日"];

const day = (date: string, completed = 0, studying = 0, durationMs = 0): DailySummaryRow => ({
  date,
  sentenceCount: completed + studying,
  completedSentenceCount: completed,
  studyingSentenceCount: studying,
  hintCount: 0,
  audioCount: 0,
  durationMs,
});

// Each chart's tick texts, a label's lines joined by a space.
function ticks(direction: "X" | "Y") {
  return [...document.querySelectorAll("svg[class*=MuiChartsSurface-root]")].map((chart) =>
    [...chart.querySelectorAll(`.MuiChartsAxis-direction${direction} .MuiChartsAxis-tickLabel`)].map((label) =>
      [...label.querySelectorAll("tspan")].map((line) => line.textContent).join(" "),
    ),
  );
}

function expectWholeNumberAxes(count: number) {
  const axes = ticks("Y");
  expect(axes).toHaveLength(count);
  for (const axis of axes) {
    expect(axis[0]).toBe("0");
    expect(axis.length).toBeGreaterThan(1);
    for (const tick of axis) expect(tick).toMatch(/^\d+$/);
  }
}

function statsClient(rows: DailySummaryRow[]) {
  return new StubClient()
    .withFetchStudyLogDailySummaries(async () => rows)
    .withFetchTotalStudyLogSummary(async () => [{ sentenceCount: 0, hintCount: 0, audioCount: 0, durationMs: 0, days: 0 }]);
}

// The statistics window from the store, newest first.
const storeWeek = (fill: (date: string, i: number) => DailySummaryRow) => {
  const { fromDate, toDate } = lastWeekRange();
  return datesBetween(fromDate, toDate).reverse().map(fill);
};

function titleClient(rows: DailySummaryRow[]) {
  const path = "/home/u/velmarox/a.velmarox.yaml";
  const sentences = Array.from({ length: 13 }, (_, i) => sentence(String(i), `S${i}.`));
  const studied = rows.length > 0;
  const client = new StubClient()
    .withLoadLibraryFiles(async () => ({ libraryWithMetas: [library(path, sentences)], warnings: [] }))
    .withFetchStudyLogFileSummary(async () => [{ completedSentenceCount: studied ? 3 : 0, studyingSentenceCount: studied ? 2 : 0 }])
    .withFetchStudyLogSentenceSumamries(async () => [])
    .withFetchStudyLogFileSummaryDailyStack(async () => rows);
  return { client, route: `/dictation?${new URLSearchParams({ path })}` };
}

describe("progress charts", () => {
  it.each([
    ["an empty log", () => storeWeek((date) => day(date))],
    ["a studied week", () => storeWeek((date, i) => day(date, i, i % 3, i * 50_000))],
  ])("show every date of the week and whole-number axes on the statistics for %s", async (_, rows) => {
    renderRoute("/stats", statsClient(rows()));
    await screen.findByText("直近の学習数");
    await waitFor(() => expect(ticks("X")).toEqual([WEEK.slice(1), WEEK.slice(1)]));
    expectWholeNumberAxes(2);
  });

  it.each([
    ["never studied", []],
    ["studied on two days", [day("2027-01-03", 3, 2), day("2026-12-29", 1, 1)]],
  ])("show every date of the window and a whole-number axis on the title of a library %s", async (_, rows) => {
    const { client, route } = titleClient(rows);
    renderRoute(route, client);
    await screen.findByText("進捗");
    await waitFor(() => expect(ticks("X")).toEqual([WEEK]));
    expectWholeNumberAxes(1);
    expect(ticks("Y")[0].at(-1)).toBe("10");
    expect(screen.queryByText("No data to display")).not.toBeInTheDocument();
  });
});
