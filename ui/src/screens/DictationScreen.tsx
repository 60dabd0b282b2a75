import { Alert, AlertTitle, Box, Button, Stack, styled, Typography } from "@mui/material";
import { memo, useRef, useState, type MutableRefObject } from "react";
import { useClient, useLog } from "../client/context";
import { useStudyLogChanged } from "../client/hooks";
import { leavingFocus, useLatest, useSelectionLookup, useShortcuts } from "../components/input";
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
  type Cell,
  type TypingState,
} from "../logic/typing";
import { useDictationExercise } from "../exercise/context";

const FEEDBACK = {
  normal: "よく聞き取って、入力してみましょう",
  done: "よくできました！エンターキーを押して次の文章に進みましょう",
  wrong: "バックスペースキーを押して、入力した文字を削除してください",
};

// The cells' look hangs on their kind in one rule set of the sentence, so a cell is an element
// with an attribute and a character: the 200 of a long sentence are made within a frame, and a
// key changes one attribute.
const SentenceText = styled("p")({
  whiteSpace: "pre-wrap",
  "& > span": { fontFamily: "Roboto Mono", fontSize: "30px", margin: "1px" },
  "& > [data-kind=blank]": { color: "grey" },
  "& > [data-kind=correct]": { color: "green" },
  "& > [data-kind=wrong]": { color: "orange" },
  "& > [data-kind=wrongSpace]": { backgroundColor: "orange" },
});

// A key changes one cell: the others, and the sentence when only the clock ticks, are not
// drawn again, so a key reaches the screen within a frame however long the sentence is.
const SentenceCell = memo(function SentenceCell({ character, kind }: Cell) {
  return <span data-kind={kind}>{character}</span>;
});

// Even comparing every cell's props costs a key a millisecond on a long sentence: a key draws
// again only the run of cells holding its cell, and the other runs keep equal props.
const RUN_LENGTH = 16;

const SentenceRun = memo(function SentenceRun({ text, input }: { text: string; input: string }) {
  return cells(text, input).map((cell, i) => <SentenceCell key={i} character={cell.character} kind={cell.kind} />);
});

const Sentence = memo(function Sentence({ text, input }: { text: string; input: string }) {
  const runs = [];
  for (let start = 0; start < text.length; start += RUN_LENGTH) {
    const end = start + RUN_LENGTH;
    runs.push(<SentenceRun key={start} text={text.slice(start, end)} input={input.slice(start, end)} />);
  }
  return <SentenceText data-testid="sentence">{runs}</SentenceText>;
});

// The clock ticks here, so its ticks draw only the time; the screen reads the elapsed time of
// the latest tick from `sinceMs` when the sentence completes.
function StudyTime({ running, earlierMs, sinceMs }: {
  running: boolean;
  earlierMs: number;
  sinceMs: MutableRefObject<number>;
}) {
  const elapsed = useStudyTimer(running);
  sinceMs.current = elapsed;
  return <span>学習時間 {formatStudyTime(earlierMs + (running ? elapsed : 0))}</span>;
}

// A finished sentence that was not stored must not pass for a recorded one.
function UnrecordedNotice({ current, idx, reason }: { current: boolean; idx: number; reason: string }) {
  return (
    <Alert severity="error" sx={{ mb: 1 }} data-testid="unrecorded">
      <AlertTitle>{current ? "この文章" : `${idx + 1} 文目`}の学習記録を保存できませんでした</AlertTitle>
      {reason}
    </Alert>
  );
}

const FeedbackLine = memo(function FeedbackLine({ text }: { text: string }) {
  return <Typography data-testid="feedback">{text}</Typography>;
});

const Translation = memo(function Translation({ shown, text }: { shown: boolean; text: string }) {
  return (
    <Typography sx={{ visibility: shown ? "visible" : "hidden" }} data-testid="translation">
      {text}
    </Typography>
  );
});

const Controls = memo(function Controls({ complete, onQuit, onReplay, onHint, onGoOn }: {
  complete: boolean;
  onQuit: () => void;
  onReplay: () => void;
  onHint: () => void;
  onGoOn: () => void;
}) {
  return (
    // In a narrow window whole buttons move to the next row, never half a label.
    <Stack direction="row" spacing={1} useFlexGap sx={{ my: 2, flexWrap: "wrap", "& > *": { whiteSpace: "nowrap" } }}>
      <Button variant="outlined" color="secondary" onClick={leavingFocus(onQuit)}>
        やめる
      </Button>
      <Button variant="outlined" onClick={leavingFocus(onReplay)}>
        もう一度聞く(Ctrl+s)
      </Button>
      {complete ? (
        <Button variant="contained" onClick={leavingFocus(onGoOn)}>
          次に進む (Enter)
        </Button>
      ) : (
        <Button variant="outlined" onClick={leavingFocus(onHint)}>
          ヒント(Ctrl+d)
        </Button>
      )}
    </Stack>
  );
});

const StatusLine = memo(function StatusLine({ running, earlierMs, sinceMs, progress }: {
  running: boolean;
  earlierMs: number;
  sinceMs: MutableRefObject<number>;
  progress: string;
}) {
  return (
    <Box sx={{ display: "flex", justifyContent: "flex-end", gap: 2, color: "grey", fontSize: "0.9rem" }}>
      <StudyTime running={running} earlierMs={earlierMs} sinceMs={sinceMs} />
      <span>進捗 {progress}</span>
    </Box>
  );
});

// The panel is drawn once; a key draws again only the parts it changes (a cell, the feedback,
// the controls on completion), so it reaches the screen within a frame.
export function DictationScreen() {
  return (
    <Centered>
      <Panel sx={{ p: 2, width: "80%" }}>
        <Dictation />
      </Panel>
    </Centered>
  );
}

function Dictation() {
  const exercise = useDictationExercise();
  const client = useClient();
  const log = useLog();
  const studyLogChanged = useStudyLogChanged();
  const sentence = exercise.currentSentence!;
  const text = sentence.text;
  const [typing, setTyping] = useState<TypingState>(initialTyping);
  const complete = isComplete(text, typing.input);
  const onTrack = isOnTrack(text, typing.input);
  const sinceMs = useRef(0);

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
        durationMs: sinceMs.current,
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
      durationMs: sinceMs.current,
    });
    exercise.playAudio();
  };

  const goOn = useLatest(() => exercise.next());
  const quit = useLatest(() => exercise.goResult());
  const doReplay = useLatest(() => {
    exercise.playAudio();
    setTyping(replay(typing, text));
  });
  const doHint = useLatest(() => {
    if (!complete && onTrack) update(hint(typing, text));
  });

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
  const earlierMs = exercise.results.reduce((sum, result) => sum + result.durationMs, 0);

  return (
    <>
      {unrecorded && <UnrecordedNotice current={unrecorded.idx === exercise.idx} {...unrecorded} />}
      <FeedbackLine text={FEEDBACK[feedback(text, typing.input)]} />
      <Sentence text={text} input={typing.input} />
      <Translation shown={complete} text={sentence.translation} />
      <Controls complete={complete} onQuit={quit} onReplay={doReplay} onHint={doHint} onGoOn={goOn} />
      <StatusLine
        running={!complete}
        earlierMs={earlierMs}
        sinceMs={sinceMs}
        progress={`${(exercise.idx ?? 0) + 1}/${exercise.sentences.length}`}
      />
    </>
  );
}
