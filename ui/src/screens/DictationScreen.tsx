import { Alert, AlertTitle, Box, Button, Stack, Typography } from "@mui/material";
import { useState } from "react";
import { useClient, useLog } from "../client/context";
import { useStudyLogChanged } from "../client/hooks";
import { leavingFocus, useSelectionLookup, useShortcuts } from "../components/input";
import { Centered, Panel } from "../components/layout";
import { useStudyTimer } from "../components/studyTimer";
import { sentenceKey } from "../logic/dictationExercise";
import { formatStudyTime } from "../logic/dates";
import { failureReason } from "../logic/failure";
import { isKey, type Shortcut } from "../logic/shortcuts";
import {
  backspace,
  cells,
  feedback,
  hint,
  initialTyping,
  isComplete,
  isOnTrack,
  replay,
  trimToLetters,
  typeCharacter,
  type CellKind,
  type TypingState,
} from "../logic/typing";
import { useDictationExercise } from "../exercise/context";

const FEEDBACK = {
  normal: "よく聞き取って、入力してみましょう",
  done: "よくできました！エンターキーを押して次の文章に進みましょう",
  wrong: "バックスペースキーを押して、入力した文字を削除してください",
};

const CELL_STYLE: Record<CellKind, { color?: string; backgroundColor?: string }> = {
  blank: { color: "grey" },
  space: {},
  correct: { color: "green" },
  wrong: { color: "orange" },
  wrongSpace: { backgroundColor: "orange" },
};

// A finished sentence that was not stored must not pass for a recorded one.
function UnrecordedNotice({ current, idx, reason }: { current: boolean; idx: number; reason: string }) {
  return (
    <Alert severity="error" sx={{ mb: 1 }} data-testid="unrecorded">
      <AlertTitle>{current ? "この文章" : `${idx + 1} 文目`}の学習記録を保存できませんでした</AlertTitle>
      {reason}
    </Alert>
  );
}

export function DictationScreen() {
  const exercise = useDictationExercise();
  const client = useClient();
  const log = useLog();
  const studyLogChanged = useStudyLogChanged();
  const sentence = exercise.currentSentence!;
  const text = sentence.text;
  const [typing, setTyping] = useState<TypingState>(initialTyping);
  const complete = isComplete(text, typing.input);
  const onTrack = isOnTrack(text, typing.input);
  const sinceMs = useStudyTimer(!complete);

  const update = (next: TypingState) => {
    setTyping(next);
    if (!isComplete(text, next.input)) return;
    const library = exercise.libraryWithMeta!;
    const idx = exercise.idx!;
    client
      .insertStudyLog({
        filePath: library.path,
        sentenceId: sentenceKey(sentence),
        audioCount: next.audioCount,
        hintCount: next.hintCount,
        durationMs: sinceMs,
        createdAt: Date.now(),
      })
      .then(studyLogChanged, (failure) => {
        log.error(failure);
        exercise.noteUnrecorded({ idx, reason: failureReason(failure) });
      });
    exercise.pushResult({
      id: sentenceKey(sentence),
      audioCount: next.audioCount,
      hintCount: next.hintCount,
      durationMs: sinceMs,
    });
    exercise.playAudio();
  };

  const goOn = () => exercise.next();
  const quit = () => exercise.goResult();
  const doReplay = () => {
    exercise.playAudio();
    setTyping(replay(typing, text));
  };
  const doHint = () => {
    if (!complete && onTrack) update(hint(typing, text));
  };

  const shortcuts: Shortcut[] = [
    { test: (key) => isKey("Enter")(key) && complete, action: goOn },
    { test: (key) => isKey("Backspace")(key) && !complete, action: () => setTyping(backspace(typing)) },
    { test: (key) => key.key === "s" && key.ctrlKey, action: doReplay },
    { test: (key) => key.key === "d" && key.ctrlKey && !complete && onTrack, action: doHint },
    {
      test: (key) => key.key.length === 1 && !complete && onTrack,
      action: (key) => update(typeCharacter(typing, key.key)),
    },
  ];
  useShortcuts(shortcuts);

  useSelectionLookup((selected) => {
    client.searchInDictionary({ text: selected }).catch(() => {});
    exercise.addDictionaryWord(trimToLetters(selected));
  });

  const unrecorded = exercise.unrecorded.at(-1);
  const studyTime = exercise.results.reduce((sum, result) => sum + result.durationMs, 0) + (complete ? 0 : sinceMs);

  return (
    <Centered>
      <Panel sx={{ p: 2, width: "80%" }}>
        {unrecorded && <UnrecordedNotice current={unrecorded.idx === exercise.idx} {...unrecorded} />}
        <Typography data-testid="feedback">{FEEDBACK[feedback(text, typing.input)]}</Typography>
        <p style={{ whiteSpace: "pre-wrap" }} data-testid="sentence">
          {cells(text, typing.input).map((cell, i) => (
            <span
              key={i}
              data-kind={cell.kind}
              style={{ fontFamily: "Roboto Mono", fontSize: "30px", margin: "1px", ...CELL_STYLE[cell.kind] }}
            >
              {cell.character}
            </span>
          ))}
        </p>
        <Typography sx={{ visibility: complete ? "visible" : "hidden" }} data-testid="translation">
          {sentence.translation}
        </Typography>
        <Stack direction="row" spacing={1} sx={{ my: 2 }}>
          <Button variant="outlined" color="secondary" onClick={leavingFocus(quit)}>
            やめる
          </Button>
          <Button variant="outlined" onClick={leavingFocus(doReplay)}>
            もう一度聞く(Ctrl+s)
          </Button>
          {complete ? (
            <Button variant="contained" onClick={leavingFocus(goOn)}>
              次に進む (Enter)
            </Button>
          ) : (
            <Button variant="outlined" onClick={leavingFocus(doHint)}>
              ヒント(Ctrl+d)
            </Button>
          )}
        </Stack>
        <Box sx={{ display: "flex", justifyContent: "flex-end", gap: 2, color: "grey", fontSize: "0.9rem" }}>
          <span>学習時間 {formatStudyTime(studyTime)}</span>
          <span>
            進捗 {(exercise.idx ?? 0) + 1}/{exercise.sentences.length}
          </span>
        </Box>
      </Panel>
    </Centered>
  );
}
