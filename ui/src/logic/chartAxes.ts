import { dateLabel } from "./dates";

// Axis settings of the progress charts, kept out of the chart components so
// they can be checked without a layout engine.

export interface CountAxis {
  min: 0;
  max: number;
  tickInterval: number[];
}

const STEPS = [1, 2, 5];

// Counts and minutes are whole numbers: ticks at 0 and multiples of a step of
// 1, 2 or 5 times a power of ten, at most `maxTicks` of them above 0. The top
// is `top` when given (the axis runs up to a library's size), else the data's
// maximum rounded up to a step; with nothing to show the axis still spans 0..1.
export function countAxis(values: number[], maxTicks: number, top?: number): CountAxis {
  const highest = Math.max(1, top ?? 0, ...values);
  let step = 1;
  for (let scale = 1; ; scale *= 10) {
    const found = STEPS.map((s) => s * scale).find((s) => highest / s <= maxTicks);
    if (found !== undefined) {
      step = found;
      break;
    }
  }
  const max = top !== undefined && top >= highest ? top : Math.ceil(highest / step) * step;
  const tickInterval = Array.from({ length: Math.floor(max / step) + 1 }, (_, i) => i * step);
  return { min: 0, max, tickInterval };
}

// A date's label on the band axis. A whole "12 月 29 日" is wider than a
// day's band, so a label naming its month puts the day on a second line.
export function dateTickText(date: string, now: Date = new Date()): string {
  return dateLabel(date, now).replace(" 月 ", " 月\n");
}
