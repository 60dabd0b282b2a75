import { describe, expect, it } from "vitest";
import { countAxis, dateTickText } from "./chartAxes";

describe("count axis", () => {
  it.each([
    ["an empty log", [], 8, undefined, 1, [0, 1]],
    ["zeros only", [0, 0, 0], 8, undefined, 1, [0, 1]],
    ["a few attempts", [0, 3, 1], 8, undefined, 3, [0, 1, 2, 3]],
    ["a count between steps", [13], 8, undefined, 14, [0, 2, 4, 6, 8, 10, 12, 14]],
    ["many minutes", [7, 118], 8, undefined, 120, [0, 20, 40, 60, 80, 100, 120]],
    ["a library's size", [3], 4, 4, 4, [0, 1, 2, 3, 4]],
    ["a size off the steps", [1], 4, 13, 13, [0, 5, 10]],
    ["a library without sentences", [], 4, 0, 1, [0, 1]],
    ["counts beyond the library's size", [5], 4, 2, 6, [0, 2, 4, 6]],
  ])("for %s runs from 0 in whole steps", (_, values, maxTicks, top, max, ticks) => {
    expect(countAxis(values, maxTicks, top)).toEqual({ min: 0, max, tickInterval: ticks });
  });
});

describe("date tick text", () => {
  const now = new Date("2027-01-03T12:00:00Z");
  it.each([
    ["2027-01-03", "今日"],
    ["2027-01-02", "昨日"],
    ["2027-01-01", "1 日"],
    ["2026-12-29", "12 月\n29 日"],
  ])("shows %s as %j", (date, text) => expect(dateTickText(date, now)).toBe(text));
});
