import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { useClient } from "../client/context";
import type { LibraryWithMeta, SentenceInfo } from "../client/types";
import { createSentencePlayer, DictationExercise, type StudyResult } from "../logic/dictationExercise";

// A finished sentence whose study-log entry the core refused: `idx` is its
// place in the exercise's list, `reason` what the core answered.
export interface UnrecordedSentence {
  idx: number;
  reason: string;
}

export interface DictationExerciseContextValue {
  status: DictationExercise["status"];
  libraryWithMeta: LibraryWithMeta | undefined;
  sentences: SentenceInfo[];
  idx: number | undefined;
  currentSentence: SentenceInfo | undefined;
  results: StudyResult[];
  dictionaryWords: string[];
  unrecorded: UnrecordedSentence[];
  start(sentences: SentenceInfo[]): void;
  next(): void;
  goResult(): void;
  reset(): void;
  pushResult(result: StudyResult): void;
  addDictionaryWord(word: string): void;
  playAudio(): void;
  noteUnrecorded(sentence: UnrecordedSentence): void;
}

export const DictationExerciseContext = createContext<DictationExerciseContextValue | undefined>(undefined);

export function useDictationExercise(): DictationExerciseContextValue {
  const value = useContext(DictationExerciseContext);
  if (!value) throw new Error("no dictation exercise");
  return value;
}

// A failed precondition leaves the exercise as it was; the error reaches the
// console only.
function guarded(apply: () => void) {
  try {
    apply();
  } catch (failure) {
    console.error(failure);
  }
}

export function DictationExerciseProvider({
  libraryWithMeta,
  children,
}: {
  libraryWithMeta: LibraryWithMeta;
  children: ReactNode;
}) {
  const client = useClient();
  const [exercise, setExercise] = useState(() =>
    DictationExercise.create(libraryWithMeta, createSentencePlayer(client)),
  );
  // Kept beside the exercise: a refusal may arrive after the learner went on.
  const [unrecorded, setUnrecorded] = useState<UnrecordedSentence[]>([]);
  useEffect(() => {
    setExercise((current) =>
      current.libraryWithMeta === libraryWithMeta ? current : current.setLibraryWithMeta(libraryWithMeta),
    );
  }, [libraryWithMeta]);

  const value = useMemo<DictationExerciseContextValue>(() => {
    const apply = (operation: (e: DictationExercise) => DictationExercise) =>
      guarded(() => setExercise(operation(exercise)));
    return {
      status: exercise.status,
      libraryWithMeta: exercise.libraryWithMeta,
      sentences: exercise.sentences,
      idx: exercise.idx,
      currentSentence: exercise.getCurrentSentence(),
      results: exercise.results,
      dictionaryWords: exercise.dictionaryWords,
      unrecorded,
      start: (sentences) => apply((e) => e.start(sentences)),
      next: () => apply((e) => e.nextSentence()),
      goResult: () => apply((e) => e.goResult()),
      reset: () => {
        apply((e) => e.reset());
        setUnrecorded([]);
      },
      pushResult: (result) => setExercise((e) => e.pushResult(result)),
      addDictionaryWord: (word) => setExercise((e) => e.addDictionaryWord(word)),
      playAudio: () => guarded(() => exercise.play()),
      noteUnrecorded: (sentence) => setUnrecorded((list) => [...list, sentence]),
    };
  }, [exercise, unrecorded]);

  return <DictationExerciseContext.Provider value={value}>{children}</DictationExerciseContext.Provider>;
}
