// Shares of a three-colour bar; the grey part takes what the two truncated
// percentages leave over.
export function barPercentages(green: number, orange: number, gray: number) {
  const total = green + orange + gray;
  if (total === 0) return { green: 0, orange: 0, gray: 100 };
  const g = Math.floor((green / total) * 100);
  const o = Math.floor((orange / total) * 100);
  return { green: g, orange: o, gray: 100 - g - o };
}

export function percentOf(count: number, total: number): number {
  return total === 0 ? 0 : Math.floor((count / total) * 100);
}
