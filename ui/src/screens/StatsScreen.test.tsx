import { screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { StubClient } from "../client/stubClient";
import type { DailySummaryRow } from "../client/types";
import { renderRoute } from "../test/render";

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

  it("shows the error page when a request fails", async () => {
    const stub = new StubClient()
      .withFetchStudyLogDailySummaries(async () => [])
      .withFetchTotalStudyLogSummary(() => Promise.reject({ name: "Generic", message: "failed to fetch record: x" }));
    renderRoute("/stats", stub);
    expect(await screen.findByText("エラー名: Generic")).toBeInTheDocument();
  });
});
