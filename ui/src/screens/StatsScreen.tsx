import { Grid2 as Grid } from "@mui/material";
import { useMemo } from "react";
import { useLog } from "../client/context";
import { fullRevalidation, useStudyLogDailySummaries, useTotalStudyLogSummary } from "../client/hooks";
import { CountUpNumber } from "../components/CountUp";
import { Page, StatCard } from "../components/layout";
import { useMountedStages } from "../components/mountedStages";
import { ChartRoom, MinutesChart, StackedDailyChart } from "../components/ProgressCharts";
import { lastWeekRange, toMinutes } from "../logic/dates";

const CHART_HEIGHT = 458;

export function StatsScreen() {
  const log = useLog();
  const { fromDate, toDate } = lastWeekRange();
  const total = useTotalStudyLogSummary(fullRevalidation);
  const daily = useStudyLogDailySummaries(fromDate, toDate, fullRevalidation);
  const error = total.error ?? daily.error;
  if (error) throw log.error(error);

  // Newest first from the store; the charts read oldest on the left.
  const days = useMemo(() => daily.data?.slice(0, 7).reverse(), [daily.data]);
  const totals = total.data?.[0];
  // The cards and counters come first; each chart then takes a frame of its own.
  const charts = useMountedStages(2, days !== undefined);

  return (
    <Page title="成績表">
      <Grid container columns={12} rowSpacing={1}>
        {days && (
          <Grid size={{ xs: 12, md: 6 }}>
            <StatCard caption="直近の学習数">
              {charts >= 1 ? (
                <StackedDailyChart rows={days} height={CHART_HEIGHT} />
              ) : (
                <ChartRoom height={CHART_HEIGHT} />
              )}
            </StatCard>
          </Grid>
        )}
        {days && (
          <Grid size={{ xs: 12, md: 6 }}>
            <StatCard caption="直近の学習時間(分)">
              {charts >= 2 ? (
                <MinutesChart rows={days} height={CHART_HEIGHT} />
              ) : (
                <ChartRoom height={CHART_HEIGHT} />
              )}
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
