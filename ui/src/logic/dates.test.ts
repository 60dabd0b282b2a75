import { describe, expect, it } from "vitest";
import { dateLabel, datesBetween, formatStudyTime, lastWeekRange, localDate, toMinutes } from "./dates";

// Tests run in UTC (see vite.config.ts), so local dates are UTC dates here.
describe("dates", () => {
  const now = new Date("2024-10-07T12:00:00Z");

  it.each([
    ["2024-10-07", "今日"],
    ["2024-10-06", "昨日"],
    ["2024-10-05", "5 日"],
    ["2024-10-01", "1 日"],
    ["2024-09-30", "9 月 30 日"],
    ["2023-10-05", "10 月 5 日"],
  ])("labels %s as %s", (date, label) => expect(dateLabel(date, now)).toBe(label));

  it("says yesterday across a month end", () => {
    expect(dateLabel("2024-09-30", new Date("2024-10-01T00:30:00Z"))).toBe("昨日");
  });

  it("forms the last week's window from the local calendar", () => {
    expect(lastWeekRange(now.getTime())).toEqual({ fromDate: "2024-09-30", toDate: "2024-10-07" });
    expect(localDate(new Date("0999-01-02T00:00:00Z"))).toBe("0999-01-02");
  });

  it.each([
    ["2026-12-27", "2027-01-03", ["2026-12-27", "2026-12-28", "2026-12-29", "2026-12-30", "2026-12-31", "2027-01-01", "2027-01-02", "2027-01-03"]],
    ["2024-02-28", "2024-03-01", ["2024-02-28", "2024-02-29", "2024-03-01"]],
    ["2024-10-07", "2024-10-07", ["2024-10-07"]],
    ["2024-10-07", "2024-10-06", []],
  ])("lists the dates from %s to %s", (from, to, dates) => expect(datesBetween(from, to)).toEqual(dates));

  it.each([
    [0, "00:00"],
    [999, "00:00"],
    [65_432, "01:05"],
    [3_599_999, "59:59"],
    [3_600_000, "1:00:00"],
    [61 * 60_000, "1:01:00"],
    [(66 * 60 + 48) * 1000 + 999, "1:06:48"],
    [(10 * 3600 + 5) * 1000, "10:00:05"],
    [100 * 3_600_000, "100:00:00"],
  ])("shows %i ms of study as %s", (ms, text) => expect(formatStudyTime(ms)).toBe(text));

  it("drops the fraction of minutes", () => expect(toMinutes(119_999)).toBe(1));
});
