import { useSearchParams } from "react-router-dom";
import { useLog } from "../client/context";
import { useLibraryFiles } from "../client/hooks";
import { DictationExerciseProvider, useDictationExercise } from "../exercise/context";
import { DictationScreen } from "./DictationScreen";
import { ResultScreen } from "./ResultScreen";
import { TitleScreen } from "./TitleScreen";

function ExerciseScreen() {
  const { status, idx } = useDictationExercise();
  return (
    <>
      {status === "title" && <TitleScreen />}
      {status === "main" && <DictationScreen key={idx} />}
      {status === "result" && <ResultScreen />}
    </>
  );
}

export function DictationPage() {
  const [params] = useSearchParams();
  const path = params.get("path") ?? "";
  const log = useLog();
  const { data, error } = useLibraryFiles();
  if (error) throw log.error(error);
  const libraryWithMeta = data?.libraryWithMetas.find((candidate) => candidate.path === path);
  if (!libraryWithMeta) return null;
  return (
    <DictationExerciseProvider libraryWithMeta={libraryWithMeta}>
      <ExerciseScreen />
    </DictationExerciseProvider>
  );
}
