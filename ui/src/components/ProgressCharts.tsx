import { BarChart } from "@mui/x-charts/BarChart";
import type { DailySummaryRow } from "../client/types";
import { dateLabel } from "../logic/dates";

const MARGIN = { top: 10, bottom: 30, left: 40, right: 10 };

// Stacked completed (green) and studying (orange) counts per date, oldest left.
export function StackedDailyChart({ rows, height, max }: { rows: DailySummaryRow[]; height: number; max?: number }) {
  return (
    <BarChart
      width={400}
      height={height}
      margin={MARGIN}
      xAxis={[{ scaleType: "band", data: rows.map((row) => dateLabel(row.date)) }]}
      yAxis={[{ max }]}
      series={[
        { data: rows.map((row) => row.completedSentenceCount), stack: "total", color: "green" },
        { data: rows.map((row) => row.studyingSentenceCount), stack: "total", color: "orange" },
      ]}
    />
  );
}

export function MinutesChart({ dates, minutes }: { dates: string[]; minutes: number[] }) {
  return (
    <BarChart
      width={400}
      height={458}
      margin={MARGIN}
      xAxis={[{ scaleType: "band", data: dates.map((date) => dateLabel(date)) }]}
      series={[{ data: minutes, color: "green" }]}
    />
  );
}
