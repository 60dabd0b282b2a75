import { screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { StubClient } from "../client/stubClient";
import type { DailySummaryRow } from "../client/types";
import { renderRoute } from "../test/render";

// jsdom cannot lay out the charts; what matters is what the screen hands them.
vi.mock("@mui/x-charts/BarChart", () => ({
  BarChart: (props: object) => <div data-testid="bar-chart" data-props={JSON.stringify(props)} />,
}));

function chartProps() {
  return screen.getAllByTestId("bar-chart").map((chart) => JSON.parse(chart.getAttribute("data-props")!));
}

beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

const emptyDay = (date: string): DailySummaryRow => ({
  date,
  sentenceCount: 0,
  completedSentenceCount: 0,
  studyingSentenceCount: 0,
  hintCount: 0,
  audioCount: 0,
  durationMs: 0,
});

afterEach(() => {
  vi.useRealTimers();
});

describe("statistics", () => {
  it("asks for the last week's local dates and counts up the totals", async () => {
    const daily = vi.fn().mockResolvedValue(
      ["2024-10-07", "2024-10-06", "2024-10-05", "2024-10-04", "2024-10-03", "2024-10-02", "2024-10-01", "2024-09-30"].map(emptyDay),
    );
    // The clock keeps running from a fixed moment so the counters can count.
    vi.useFakeTimers({ toFake: ["Date"], shouldAdvanceTime: true });
    vi.setSystemTime(new Date("2024-10-07T12:00:00Z"));
    const stub = new StubClient()
      .withFetchStudyLogDailySummaries(daily)
      .withFetchTotalStudyLogSummary(async () => [
        { sentenceCount: 3, hintCount: 0, audioCount: 1, durationMs: 119_999, days: 2 },
      ]);
    renderRoute("/stats", stub);
    expect(await screen.findByText("直近の学習数")).toBeInTheDocument();
    expect(screen.getByText("直近の学習時間(分)")).toBeInTheDocument();
    expect(daily).toHaveBeenCalledWith({ fromDate: "2024-09-30", toDate: "2024-10-07" });
    const counter = (caption: string) => screen.getByText(caption).previousElementSibling?.textContent;
    await waitFor(() => expect(["学習した回数", "学習した日数", "学習した時間(分)"].map(counter)).toEqual(["3", "2", "1"]), {
      timeout: 2000,
    });
  });

  it("charts the seven newest days oldest first, attempts stacked by help and whole minutes", async () => {
    vi.useFakeTimers({ toFake: ["Date"], shouldAdvanceTime: true });
    vi.setSystemTime(new Date("2024-10-07T12:00:00Z"));
    // Newest first, as the store sends them: eight dates of the window.
    const rows = ["2024-10-07", "2024-10-06", "2024-10-05", "2024-10-04", "2024-10-03", "2024-10-02", "2024-10-01", "2024-09-30"]
      .map(emptyDay);
    rows[0] = { ...rows[0], sentenceCount: 3, completedSentenceCount: 2, studyingSentenceCount: 1, durationMs: 119_999 };
    rows[6] = { ...rows[6], sentenceCount: 1, completedSentenceCount: 1, durationMs: 120_000 };
    const stub = new StubClient()
      .withFetchStudyLogDailySummaries(async () => rows)
      .withFetchTotalStudyLogSummary(() => new Promise(() => {}));
    renderRoute("/stats", stub);
    // The cards come first, in a frame of their own; the charts follow.
    await screen.findByText("直近の学習数");
    expect(screen.queryAllByTestId("bar-chart")).toHaveLength(0);
    await waitFor(() => expect(screen.getAllByTestId("bar-chart")).toHaveLength(2));
    const [attempts, minutes] = chartProps();
    const dates = ["2024-10-01", "2024-10-02", "2024-10-03", "2024-10-04", "2024-10-05", "2024-10-06", "2024-10-07"];
    expect(attempts.xAxis[0]).toMatchObject({ scaleType: "band", data: dates });
    expect(attempts.series).toEqual([
      { data: [1, 0, 0, 0, 0, 0, 2], stack: "total", color: "green" },
      { data: [0, 0, 0, 0, 0, 0, 1], stack: "total", color: "orange" },
    ]);
    expect(minutes.xAxis[0].data).toEqual(dates);
    expect(minutes.series).toEqual([{ data: [2, 0, 0, 0, 0, 0, 1], color: "green" }]);
    expect([attempts, minutes].map(({ width, height, margin }) => [width, height, margin])).toEqual([
      [400, 458, { top: 10, bottom: 46, left: 40, right: 10 }],
      [400, 458, { top: 10, bottom: 46, left: 40, right: 10 }],
    ]);
    // The totals have not answered: their counters are left out.
    expect(screen.queryByText("学習した回数")).not.toBeInTheDocument();
  });

  it("shows the error page when a request fails", async () => {
    const stub = new StubClient()
      .withFetchStudyLogDailySummaries(async () => [])
      .withFetchTotalStudyLogSummary(() => Promise.reject({ name: "Generic", message: "failed to fetch record: x" }));
    renderRoute("/stats", stub);
    expect(await screen.findByText("エラー名: Generic")).toBeInTheDocument();
  });
});
