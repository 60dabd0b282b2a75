import type { CommandClient, LibraryWithMeta, SentenceInfo } from "../client/types";

// The text under which a sentence is recorded and looked up in the study log.
// An empty id is still an id.
export function sentenceKey(sentence: SentenceInfo): string {
  return sentence.id ?? sentence.text;
}

export interface StudyResult {
  id: string;
  audioCount: number;
  hintCount: number;
  durationMs: number;
}

export type ExerciseStatus = "title" | "main" | "result";

export type SentencePlayer = (request: {
  libraryWithMeta: LibraryWithMeta;
  sentenceInfo: SentenceInfo;
}) => Promise<unknown>;

// Sounds one sentence; resolves when the core has taken the request, never
// when the sound ends.
export function createSentencePlayer(client: CommandClient): SentencePlayer {
  return async ({ libraryWithMeta, sentenceInfo }) => {
    const speak = () => client.speak({ text: sentenceInfo.text });
    switch (libraryWithMeta.filetype) {
      case "file":
        return speak();
      case "zip":
        // An empty audio path asks for speech; anything else, null included,
        // means the clip named after the id.
        if (sentenceInfo.audioPath === "") return speak();
        if (sentenceInfo.id === null || sentenceInfo.id === undefined) {
          throw new Error("sentenceInfo.id is undefined");
        }
        await client.play({ libraryPath: libraryWithMeta.path, sentenceId: sentenceInfo.id });
        return {};
      default:
        throw new Error("unknown filetype");
    }
  };
}

interface ExerciseFields {
  status: ExerciseStatus;
  libraryWithMeta: LibraryWithMeta | undefined;
  sentences: SentenceInfo[];
  idx: number | undefined;
  results: StudyResult[];
  dictionaryWords: string[];
  player: SentencePlayer;
}

// Sounding never blocks or fails the exercise: failures reach the console only.
function sound(player: SentencePlayer, libraryWithMeta: LibraryWithMeta, sentenceInfo: SentenceInfo) {
  player({ libraryWithMeta, sentenceInfo }).catch((failure) => console.error(failure));
}

export class DictationExercise implements ExerciseFields {
  readonly status: ExerciseStatus;
  readonly libraryWithMeta: LibraryWithMeta | undefined;
  readonly sentences: SentenceInfo[];
  readonly idx: number | undefined;
  readonly results: StudyResult[];
  readonly dictionaryWords: string[];
  readonly player: SentencePlayer;

  private constructor(fields: ExerciseFields) {
    this.status = fields.status;
    this.libraryWithMeta = fields.libraryWithMeta;
    this.sentences = fields.sentences;
    this.idx = fields.idx;
    this.results = fields.results;
    this.dictionaryWords = fields.dictionaryWords;
    this.player = fields.player;
  }

  static create(libraryWithMeta: LibraryWithMeta | undefined, player: SentencePlayer): DictationExercise {
    return new DictationExercise({
      status: "title",
      libraryWithMeta,
      sentences: [],
      idx: undefined,
      results: [],
      dictionaryWords: [],
      player,
    });
  }

  private with(changes: Partial<ExerciseFields>): DictationExercise {
    return new DictationExercise({ ...this, ...changes });
  }

  start(sentences: SentenceInfo[]): DictationExercise {
    if (this.status !== "title") throw new Error("status is not title");
    if (!this.libraryWithMeta) throw new Error("libraryWithMeta is undefined");
    if (sentences.length === 0) return this;
    sound(this.player, this.libraryWithMeta, sentences[0]);
    return this.with({ status: "main", sentences, idx: 0 });
  }

  nextSentence(): DictationExercise {
    if (this.status !== "main") throw new Error("status is not main");
    if (this.idx === undefined) throw new Error("idx is undefined");
    const next = this.idx + 1;
    if (next < this.sentences.length) {
      if (this.libraryWithMeta) sound(this.player, this.libraryWithMeta, this.sentences[next]);
      return this.with({ idx: next });
    }
    return this.with({ status: "result", idx: undefined });
  }

  goResult(): DictationExercise {
    if (this.status !== "main") throw new Error("status is not main");
    return this.with({ status: "result", idx: undefined });
  }

  reset(): DictationExercise {
    return this.with({ status: "title", idx: undefined, sentences: [], results: [], dictionaryWords: [] });
  }

  pushResult(result: StudyResult): DictationExercise {
    return this.with({ results: [...this.results, result] });
  }

  addDictionaryWord(word: string): DictationExercise {
    if (this.dictionaryWords.includes(word)) return this.with({});
    return this.with({ dictionaryWords: [...this.dictionaryWords, word] });
  }

  canPlay(): boolean {
    return (
      this.libraryWithMeta !== undefined &&
      this.idx !== undefined &&
      this.idx >= 0 &&
      this.idx < this.sentences.length
    );
  }

  play(): DictationExercise {
    if (!this.canPlay()) throw new Error("cannot play");
    sound(this.player, this.libraryWithMeta!, this.sentences[this.idx!]);
    return this;
  }

  getCurrentSentence(): SentenceInfo | undefined {
    return this.idx === undefined ? undefined : this.sentences[this.idx];
  }

  setLibraryWithMeta(libraryWithMeta: LibraryWithMeta | undefined): DictationExercise {
    return this.with({ libraryWithMeta });
  }
}
