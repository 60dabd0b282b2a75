import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useStudyTimer } from "./studyTimer";

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
  vi.setSystemTime(new Date("2024-10-07T12:00:00Z"));
});
afterEach(() => vi.useRealTimers());

describe("study timer", () => {
  it("reads the latest 100 ms tick, 0 before the first, and freezes when stopped", () => {
    const { result, rerender } = renderHook(({ running }) => useStudyTimer(running), {
      initialProps: { running: true },
    });
    act(() => vi.advanceTimersByTime(99));
    expect(result.current).toBe(0);
    act(() => vi.advanceTimersByTime(151));
    expect(result.current).toBe(200);
    rerender({ running: false });
    act(() => vi.advanceTimersByTime(1000));
    expect(result.current).toBe(200);
  });
});
