import { Box, Button, Stack, Typography } from "@mui/material";
import { useNavigate } from "react-router-dom";
import { useLog } from "../client/context";
import {
  fullRevalidation,
  useStudyLogFileSummary,
  useStudyLogFileSummaryDailyStack,
  useStudyLogSentenceSummaries,
} from "../client/hooks";
import { useShortcuts } from "../components/input";
import { Centered, Panel, ProgressBar } from "../components/layout";
import { StackedDailyChart } from "../components/ProgressCharts";
import { datesBetween, lastWeekRange } from "../logic/dates";
import { isKey, type Shortcut } from "../logic/shortcuts";
import { sentenceChoices } from "../logic/sentenceChoice";
import { useDictationExercise } from "../exercise/context";

// Given the screen's own dates, so both read one cache entry even when the
// day changes between their renders. Every day of the window has its band,
// so a library never studied shows an empty chart rather than none.
export function LibraryProgressChart({ relativePath, fromDate, toDate, total }: {
  relativePath: string;
  fromDate: string;
  toDate: string;
  total: number;
}) {
  const { data, error } = useStudyLogFileSummaryDailyStack(relativePath, fromDate, toDate, fullRevalidation);
  if (error) throw error;
  if (!data) return null;
  const rows = datesBetween(fromDate, toDate).map(
    (date) => data.find((row) => row.date === date) ?? { date, completedSentenceCount: 0, studyingSentenceCount: 0 },
  );
  return (
    <Stack alignItems="center">
      <StackedDailyChart rows={rows} height={290} top={total} />
      <Typography color="grey">進捗</Typography>
    </Stack>
  );
}

export function TitleScreen() {
  const exercise = useDictationExercise();
  const navigate = useNavigate();
  const log = useLog();
  const libraryWithMeta = exercise.libraryWithMeta!;
  const { relativePath } = libraryWithMeta;
  const { fromDate, toDate } = lastWeekRange();
  const sentenceSummaries = useStudyLogSentenceSummaries(relativePath, fullRevalidation);
  const fileSummary = useStudyLogFileSummary(relativePath, fullRevalidation);
  const dailyStack = useStudyLogFileSummaryDailyStack(relativePath, fromDate, toDate, fullRevalidation);

  const all = libraryWithMeta.library.sentenceInfos;
  const summary = fileSummary.data?.[0];
  const total = all.length;
  const completed = summary?.completedSentenceCount ?? 0;
  const studying = summary?.studyingSentenceCount ?? 0;
  const choices = sentenceChoices(all, sentenceSummaries.data ?? [], { completed, studying });
  const ready = sentenceSummaries.data && fileSummary.data && dailyStack.data;
  const shortcuts: Shortcut[] = ready
    ? choices.map((choice) => ({ test: isKey(choice.key), action: () => exercise.start(choice.sentences()) }))
    : [];
  useShortcuts(shortcuts);

  const error = sentenceSummaries.error ?? fileSummary.error ?? dailyStack.error;
  if (error) throw log.error(error);
  if (!ready) return null;
  console.log(dailyStack.data);

  return (
    <Centered>
      {/* The panel never gets narrower than its chart. */}
      <Panel sx={{ p: 2, width: "80%", minWidth: "min-content" }}>
        <Typography variant="h4">{libraryWithMeta.library.title}</Typography>
        {/* The description keeps a readable measure: where the chart would
            leave it too narrow, the chart moves below it, centred. */}
        <Stack direction="row" spacing={2} useFlexGap sx={{ flexWrap: "wrap" }}>
          <Typography data-testid="description" sx={{ flex: "1 1 240px", maxWidth: "40em" }}>
            {libraryWithMeta.library.description}
          </Typography>
          <Box sx={{ mx: "auto" }}>
            <LibraryProgressChart relativePath={relativePath} fromDate={fromDate} toDate={toDate} total={total} />
          </Box>
        </Stack>
        {/* Buttons share the row's width; when their labels do not fit in one
            row, whole buttons move to the next, never half a label. */}
        <Stack direction="row" spacing={1} useFlexGap sx={{ my: 2, flexWrap: "wrap", "& > *": { flex: "1 0 auto", whiteSpace: "nowrap" } }}>
          {choices.map((choice) => (
            <Button key={choice.key} variant="contained" onClick={() => exercise.start(choice.sentences())}>
              {choice.label}
            </Button>
          ))}
          <Button variant="outlined" color="secondary" onClick={() => navigate("/local_library")}>
            ライブラリ一覧画面に戻る
          </Button>
        </Stack>
        <Box>
          <ProgressBar greenCnt={completed} orangeCnt={studying} grayCnt={total - studying - completed} height="0.5rem" />
        </Box>
      </Panel>
    </Centered>
  );
}
