import { Box } from "@mui/material";
import { BarChart } from "@mui/x-charts/BarChart";
import { memo } from "react";
import type { DailySummaryRow } from "../client/types";
import { countAxis, dateTickText } from "../logic/chartAxes";
import { dateLabel, toMinutes } from "../logic/dates";

// Room below the plot for a date label of two lines.
const MARGIN = { top: 10, bottom: 46, left: 40, right: 10 };
const WIDTH = 400;
// A tick every 50 pixels at most.
const maxTicks = (height: number) => Math.floor((height - MARGIN.top - MARGIN.bottom) / 50);

function dayAxis(dates: string[]) {
  return {
    scaleType: "band" as const,
    data: dates,
    valueFormatter: (date: string, context: { location: string }) =>
      context.location === "tick" ? dateTickText(date) : dateLabel(date),
    // Every day is labelled; the labels are made to fit their bands.
    tickLabelInterval: () => true,
  };
}

const wholeNumbers = (value: number) => String(value);

// The charts are memoised: a chart is drawn again only for new rows, not for every render of the
// screen around it (a chart mounting beside it, a revalidation that brought the same rows).

// Stacked completed (green) and studying (orange) counts per date, oldest
// left. `top`, when given, is where the count axis ends.
export const StackedDailyChart = memo(function StackedDailyChart({ rows, height, top }: {
  rows: Pick<DailySummaryRow, "date" | "completedSentenceCount" | "studyingSentenceCount">[];
  height: number;
  top?: number;
}) {
  const completed = rows.map((row) => row.completedSentenceCount);
  const studying = rows.map((row) => row.studyingSentenceCount);
  const totals = rows.map((_, i) => completed[i] + studying[i]);
  return (
    <BarChart
      width={WIDTH}
      height={height}
      margin={MARGIN}
      xAxis={[dayAxis(rows.map((row) => row.date))]}
      yAxis={[{ ...countAxis(totals, maxTicks(height), top), valueFormatter: wholeNumbers }]}
      series={[
        { data: completed, stack: "total", color: "green" },
        { data: studying, stack: "total", color: "orange" },
      ]}
    />
  );
});

// Whole minutes studied per date, oldest left.
export const MinutesChart = memo(function MinutesChart({ rows, height }: {
  rows: Pick<DailySummaryRow, "date" | "durationMs">[];
  height: number;
}) {
  const minutes = rows.map((row) => toMinutes(row.durationMs));
  return (
    <BarChart
      width={WIDTH}
      height={height}
      margin={MARGIN}
      xAxis={[dayAxis(rows.map((row) => row.date))]}
      yAxis={[{ ...countAxis(minutes, maxTicks(height)), valueFormatter: wholeNumbers }]}
      series={[{ data: minutes, color: "green" }]}
    />
  );
});

// The room a chart of `height` takes, held while the chart is not mounted yet, so that what is
// around it does not move when it comes.
export function ChartRoom({ height }: { height: number }) {
  return <Box sx={{ width: WIDTH, height, flexGrow: 1 }} />;
}
