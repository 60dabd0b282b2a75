import { describe, expect, it } from "vitest";
import { countUpValue, easeInOutExpo } from "./countUp";

describe("count-up", () => {
  it.each([
    [0, 0],
    [0.25, Math.pow(2, -5) / 2],
    [0.5, 0.5],
    [0.75, (2 - Math.pow(2, -5)) / 2],
    [1, 1],
  ])("easeInOutExpo(%d)", (x, y) => expect(easeInOutExpo(x)).toBeCloseTo(y, 12));

  it("climbs to its target by 700 ms and never overshoots", () => {
    const values = [0, 100, 350, 500, 699, 700, 5000].map((t) => countUpValue(12, t));
    expect(values[0]).toBe(0);
    expect(values.slice(5)).toEqual([12, 12]);
    expect(values.some((v) => v > 0 && v < 12)).toBe(true);
    expect([...values].sort((a, b) => a - b)).toEqual(values);
  });
});
