import { Grid2 as Grid } from "@mui/material";
import { useLog } from "../client/context";
import { fullRevalidation, useStudyLogDailySummaries, useTotalStudyLogSummary } from "../client/hooks";
import { CountUpNumber } from "../components/CountUp";
import { Page, StatCard } from "../components/layout";
import { MinutesChart, StackedDailyChart } from "../components/ProgressCharts";
import { lastWeekRange, toMinutes } from "../logic/dates";

export function StatsScreen() {
  const log = useLog();
  const { fromDate, toDate } = lastWeekRange();
  const total = useTotalStudyLogSummary(fullRevalidation);
  const daily = useStudyLogDailySummaries(fromDate, toDate, fullRevalidation);
  const error = total.error ?? daily.error;
  if (error) throw log.error(error);

  // Newest first from the store; the charts read oldest on the left.
  const days = daily.data ? daily.data.slice(0, 7).reverse() : undefined;
  const totals = total.data?.[0];

  return (
    <Page title="成績表">
      <Grid container columns={12} rowSpacing={1}>
        {days && (
          <Grid size={{ xs: 12, md: 6 }}>
            <StatCard caption="直近の学習数">
              <StackedDailyChart rows={days} height={458} />
            </StatCard>
          </Grid>
        )}
        {days && (
          <Grid size={{ xs: 12, md: 6 }}>
            <StatCard caption="直近の学習時間(分)">
              <MinutesChart dates={days.map((d) => d.date)} minutes={days.map((d) => toMinutes(d.durationMs))} />
            </StatCard>
          </Grid>
        )}
        {totals && (
          <>
            <Grid size={4}>
              <StatCard caption="学習した回数">
                <CountUpNumber target={totals.sentenceCount} />
              </StatCard>
            </Grid>
            <Grid size={4}>
              <StatCard caption="学習した日数">
                <CountUpNumber target={totals.days} />
              </StatCard>
            </Grid>
            <Grid size={4}>
              <StatCard caption="学習した時間(分)">
                <CountUpNumber target={toMinutes(totals.durationMs)} />
              </StatCard>
            </Grid>
          </>
        )}
      </Grid>
    </Page>
  );
}
