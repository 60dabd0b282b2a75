import type { SentenceInfo } from "../client/types";
import type { SentenceSummaryRow } from "../client/types";
import { sentenceKey } from "./dictationExercise";

export const CHOICE_LIMIT = 10;

export function notYetStudied(sentences: SentenceInfo[], summaries: SentenceSummaryRow[], count: number) {
  const studied = new Set(summaries.map((row) => row.sentenceId));
  return sentences.filter((s) => !studied.has(sentenceKey(s))).slice(0, count);
}

export function weak(sentences: SentenceInfo[], summaries: SentenceSummaryRow[], count: number) {
  const studying = new Set(summaries.filter((row) => row.isStudying === 1).map((row) => row.sentenceId));
  return sentences.filter((s) => studying.has(sentenceKey(s))).slice(0, count);
}

// Sorting by independent uniform draws makes every order equally likely.
export function randomChoice(sentences: SentenceInfo[], random: () => number = Math.random) {
  return sentences
    .map((sentence) => ({ sentence, draw: random() }))
    .sort((a, b) => a.draw - b.draw)
    .slice(0, CHOICE_LIMIT)
    .map(({ sentence }) => sentence);
}
