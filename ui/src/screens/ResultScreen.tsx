import PlayCircleFilled from "@mui/icons-material/PlayCircleFilled";
import { Box, Button, IconButton, Stack, Typography } from "@mui/material";
import { PieChart } from "@mui/x-charts/PieChart";
import { useDrawingArea } from "@mui/x-charts/hooks";
import { useEffect, useState } from "react";
import { useNavigate } from "react-router-dom";
import { useClient, useLog } from "../client/context";
import { fullRevalidation, useStudyLogFileSummary } from "../client/hooks";
import type { SentenceInfo } from "../client/types";
import { CountUpDuration, CountUpNumber } from "../components/CountUp";
import { useSelectionLookup, useShortcuts } from "../components/input";
import { Centered, Panel, StatCard } from "../components/layout";
import { createSentencePlayer, sentenceKey, type StudyResult } from "../logic/dictationExercise";
import { tokenize } from "../logic/highlight";
import { percentOf } from "../logic/progress";
import { isKey } from "../logic/shortcuts";
import { useDictationExercise } from "../exercise/context";

function RatioLabel({ ratio }: { ratio: number }) {
  const { left, top, width, height } = useDrawingArea();
  const cx = left + width / 2;
  const cy = top + height / 2;
  return (
    <>
      <text x={cx} y={cy} textAnchor="middle" dominantBaseline="central" fontSize={35}>
        {ratio}
      </text>
      <text x={cx + 40} y={cy + 16} textAnchor="end" fontSize={15}>
        %
      </text>
    </>
  );
}

export function LibraryDonut({ completed, studying, unstudied, ratio }: {
  completed: number;
  studying: number;
  unstudied: number;
  ratio: number;
}) {
  return (
    <PieChart
      width={200}
      height={200}
      margin={{ left: 0, right: 0, top: 0, bottom: 5 }}
      slotProps={{ legend: { hidden: true } }}
      series={[
        {
          innerRadius: 50,
          data: [
            { id: 0, value: completed, color: "green" },
            { id: 1, value: studying, color: "orange" },
            { id: 2, value: Math.max(0, unstudied), color: "grey" },
          ],
        },
      ]}
    >
      <RatioLabel ratio={ratio} />
    </PieChart>
  );
}

export function HighlightedText({ text, words }: { text: string; words: string[] }) {
  return (
    <>
      {tokenize(text).map((token, i) => {
        const hit = words.includes(token);
        return (
          <span key={i} data-highlighted={hit} style={{ color: hit ? "orange" : "black", fontWeight: hit ? "bold" : "normal" }}>
            {token}
          </span>
        );
      })}
    </>
  );
}

function ResultRow({ result, sentence, words, onPlay }: {
  result: StudyResult;
  sentence: SentenceInfo | undefined;
  words: string[];
  onPlay: () => void;
}) {
  const clean = result.audioCount === 0 && result.hintCount === 0;
  return (
    <Panel sx={{ display: "flex", alignItems: "center" }}>
      <Box
        data-testid="result-strip"
        sx={{ alignSelf: "stretch", width: "1rem", flexShrink: 0 }}
        style={{ backgroundColor: clean ? "green" : "orange" }}
      />
      <IconButton title="Play" onClick={onPlay}>
        <PlayCircleFilled />
      </IconButton>
      <Stack sx={{ pr: 2 }}>
        {/* Every space the learner had to type shows, doubled ones too. */}
        <Typography variant="h6" sx={{ whiteSpace: "pre-wrap" }}>
          <HighlightedText text={sentence?.text ?? ""} words={words} />
        </Typography>
        <Typography>{sentence?.translation}</Typography>
      </Stack>
    </Panel>
  );
}

export function ResultScreen() {
  const exercise = useDictationExercise();
  const client = useClient();
  const log = useLog();
  const navigate = useNavigate();
  const libraryWithMeta = exercise.libraryWithMeta!;
  const { data: cached, error, mutate } = useStudyLogFileSummary(libraryWithMeta.relativePath, fullRevalidation);
  // What is cached predates this exercise's entries, and an answer from the
  // title screen would be reused if it came less than two seconds ago: the
  // screen waits for an answer asked for now, after the entries were sent.
  const [asked, setAsked] = useState(false);
  useEffect(() => {
    mutate().finally(() => setAsked(true));
  }, []);
  const data = asked ? cached : undefined;

  // The keys stand for the buttons, so they answer only once the buttons show.
  useShortcuts(
    data
      ? [
          { test: isKey("Enter"), action: () => exercise.reset() },
          { test: isKey("s"), action: () => navigate("/stats") },
        ]
      : [],
  );
  useSelectionLookup((selected) => void client.searchInDictionary({ text: selected }).catch(() => {}));

  if (error) throw log.error(error);
  if (!data) return null;

  const sentences = libraryWithMeta.library.sentenceInfos;
  const total = sentences.length;
  const completed = data[0].completedSentenceCount;
  const studying = data[0].studyingSentenceCount;
  const player = createSentencePlayer(client);

  return (
    <Centered>
      <Panel sx={{ p: 2, width: "80%" }}>
        <Typography variant="h4" align="center">
          おつかれさまでした！
        </Typography>
        {/* Where the list would be left too narrow for its sentences, it moves
            below the cards and takes the whole width. */}
        <Stack direction="row" spacing={2} useFlexGap sx={{ my: 2, flexWrap: "wrap" }}>
          <Stack spacing={1} sx={{ maxWidth: "250px", flexShrink: 0, mx: "auto" }}>
            <StatCard caption="今回学習した文章数">
              <CountUpNumber target={exercise.results.length} />
            </StatCard>
            <StatCard caption="今回の学習時間">
              <CountUpDuration targetMs={exercise.results.reduce((sum, r) => sum + r.durationMs, 0)} />
            </StatCard>
            <StatCard caption="達成率">
              <LibraryDonut completed={completed} studying={studying} unstudied={total - completed - studying} ratio={percentOf(completed, total)} />
            </StatCard>
          </Stack>
          {/* The list takes the rest of the row whatever its sentences' length; its
              scrollbar and the rows' shadows get room of their own. */}
          <Stack
            spacing={1}
            sx={{ flex: "1 1 240px", minWidth: 0, maxHeight: "600px", overflowY: "auto", scrollbarGutter: "stable", p: 1 }}
            data-testid="results"
          >
            {exercise.results.map((result, i) => {
              const sentence = sentences.find((candidate) => sentenceKey(candidate) === result.id);
              return (
                <ResultRow
                  key={i}
                  result={result}
                  sentence={sentence}
                  words={exercise.dictionaryWords}
                  onPlay={() => {
                    if (sentence) player({ libraryWithMeta, sentenceInfo: sentence }).catch((f) => console.error(f));
                  }}
                />
              );
            })}
          </Stack>
        </Stack>
        <Stack direction="row" spacing={1}>
          <Button variant="contained" fullWidth onClick={() => exercise.reset()}>
            タイトルに戻る (Enter)
          </Button>
          <Button variant="outlined" fullWidth onClick={() => navigate("/stats")}>
            成績表を見る (S)
          </Button>
        </Stack>
      </Panel>
    </Centered>
  );
}
