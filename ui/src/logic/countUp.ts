export const COUNT_UP_MS = 700;

export function easeInOutExpo(x: number): number {
  if (x === 0) return 0;
  if (x === 1) return 1;
  return x < 0.5 ? Math.pow(2, 20 * x - 10) / 2 : (2 - Math.pow(2, -20 * x + 10)) / 2;
}

export function countUpValue(target: number, elapsedMs: number): number {
  return Math.floor(target * easeInOutExpo(Math.min(1, elapsedMs / COUNT_UP_MS)));
}
