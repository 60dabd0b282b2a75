// Local calendar dates as "YYYY-MM-DD", the form the progress statements take.

function pad(n: number): string {
  return String(n).padStart(2, "0");
}

export function localDate(moment: Date): string {
  return `${String(moment.getFullYear()).padStart(4, "0")}-${pad(moment.getMonth() + 1)}-${pad(moment.getDate())}`;
}

const WEEK_MS = 7 * 24 * 60 * 60 * 1000;

// The charts' window: from the date of the moment 7 x 24 hours ago to today.
export function lastWeekRange(now: number = Date.now()): { fromDate: string; toDate: string } {
  return { fromDate: localDate(new Date(now - WEEK_MS)), toDate: localDate(new Date(now)) };
}

// Every local calendar date from `fromDate` to `toDate`, both included.
export function datesBetween(fromDate: string, toDate: string): string[] {
  const [year, month, day] = fromDate.split("-").map(Number);
  const dates: string[] = [];
  for (let date = localDate(new Date(year, month - 1, day)); date <= toDate; ) {
    dates.push(date);
    date = localDate(new Date(year, month - 1, day + dates.length));
  }
  return dates;
}

export function dateLabel(date: string, now: Date = new Date()): string {
  const [year, month, day] = date.split("-").map(Number);
  if (date === localDate(now)) return "今日";
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
  if (date === localDate(yesterday)) return "昨日";
  if (year === now.getFullYear() && month === now.getMonth() + 1) return `${day} 日`;
  return `${month} 月 ${day} 日`;
}

export const HOUR_MS = 60 * 60 * 1000;

// Study time as mm:ss, led by the hours once there are any (h:mm:ss): minutes taken modulo an
// hour alone would show 66 minutes as 06.
export function formatStudyTime(ms: number): string {
  const seconds = Math.floor(ms / 1000);
  const hours = Math.floor(ms / HOUR_MS);
  const minutesAndSeconds = `${pad(Math.floor(seconds / 60) % 60)}:${pad(seconds % 60)}`;
  return hours > 0 ? `${hours}:${minutesAndSeconds}` : minutesAndSeconds;
}

export function toMinutes(ms: number): number {
  return Math.floor(ms / 60000);
}
