import type { SentenceInfo } from "../client/types";
import type { SentenceSummaryRow } from "../client/types";
import { sentenceKey } from "./dictationExercise";

export const CHOICE_LIMIT = 10;

export function notYetStudied(sentences: SentenceInfo[], summaries: SentenceSummaryRow[], count: number) {
  const studied = new Set(summaries.map((row) => row.sentenceId));
  return sentences.filter((s) => !studied.has(sentenceKey(s))).slice(0, Math.max(count, 0));
}

export function weak(sentences: SentenceInfo[], summaries: SentenceSummaryRow[], count: number) {
  const studying = new Set(summaries.filter((row) => row.isStudying === 1).map((row) => row.sentenceId));
  return sentences.filter((s) => studying.has(sentenceKey(s))).slice(0, Math.max(count, 0));
}

// Sorting by independent uniform draws makes every order equally likely.
export function randomChoice(sentences: SentenceInfo[], random: () => number = Math.random) {
  return sentences
    .map((sentence) => ({ sentence, draw: random() }))
    .sort((a, b) => a.draw - b.draw)
    .slice(0, CHOICE_LIMIT)
    .map(({ sentence }) => sentence);
}

export interface SentenceChoice {
  key: string;
  label: string;
  sentences: () => SentenceInfo[];
}

// The file summary's counts cap the lists, but the lists decide: sentences
// sharing a key, or keys the library no longer has, make the counts differ
// from what a choice can start. A choice that would start nothing is not
// offered, and the number on a button is the number it starts.
export function sentenceChoices(
  all: SentenceInfo[],
  summaries: SentenceSummaryRow[],
  { completed, studying }: { completed: number; studying: number },
  random: () => number = Math.random,
): SentenceChoice[] {
  const unstudied = all.length - completed - studying;
  const fresh = notYetStudied(all, summaries, Math.min(unstudied, CHOICE_LIMIT));
  const weakOnes = weak(all, summaries, Math.min(studying, CHOICE_LIMIT));
  const randomCount = Math.min(all.length, CHOICE_LIMIT);
  const choices: (SentenceChoice & { count: number })[] = [
    { key: "1", label: "先頭から順にすべて (1)", count: all.length, sentences: () => all },
    { key: "2", label: `未学習の文章から ${fresh.length} 回 (2)`, count: fresh.length, sentences: () => fresh },
    { key: "3", label: `苦手なものから ${weakOnes.length} 回 (3)`, count: weakOnes.length, sentences: () => weakOnes },
    { key: "4", label: `ランダムに ${randomCount} 回 (4)`, count: randomCount, sentences: () => randomChoice(all, random) },
  ];
  return choices.filter((choice) => choice.count > 0).map(({ key, label, sentences }) => ({ key, label, sentences }));
}
