import { describe, expect, it } from "vitest";
import { barPercentages, percentOf } from "./progress";

describe("progress shares", () => {
  it.each([
    [[3, 2, 5], { green: 30, orange: 20, gray: 50 }],
    [[1, 1, 1], { green: 33, orange: 33, gray: 34 }],
    [[0, 0, 4], { green: 0, orange: 0, gray: 100 }],
  ])("%j", ([g, o, r], shares) => expect(barPercentages(g, o, r)).toEqual(shares));

  it("computes card percentages against the current total", () => {
    expect([percentOf(3, 10), percentOf(1, 3), percentOf(3, 7), percentOf(5, 0)]).toEqual([30, 33, 42, 0]);
  });
});
