import { describe, expect, it, vi } from "vitest";
import { StubClient } from "../client/stubClient";
import type { LibraryWithMeta, SentenceInfo } from "../client/types";
import { createSentencePlayer, DictationExercise, sentenceKey } from "./dictationExercise";
import { notYetStudied, randomChoice, sentenceChoices, weak } from "./sentenceChoice";

const s = (id: string | null, text: string, audioPath: string | null = null): SentenceInfo => ({
  id,
  text,
  translation: `訳 ${text}`,
  audioPath,
});

const library = (filetype: string, sentences: SentenceInfo[] = []): LibraryWithMeta => ({
  library: { title: "T", description: "D", sentenceInfos: sentences },
  path: "/home/u/velmarox/a.velmarox.zip",
  relativePath: "a.velmarox.zip",
  filetype,
});

const SENTENCES = [s("1", "One."), s("2", "Two."), s(null, "Three.")];

describe("sentence key", () => {
  it.each([
    [s("a1", "Text"), "a1"],
    [s("", "Text"), ""],
    [s(null, "Text"), "Text"],
  ])("of %o is %s", (sentence, key) => expect(sentenceKey(sentence)).toBe(key));
});

describe("dictation exercise", () => {
  function started() {
    const player = vi.fn().mockResolvedValue(null);
    const exercise = DictationExercise.create(library("file"), player).start(SENTENCES);
    return { player, exercise };
  }

  it("starts on the first sentence and sounds it", () => {
    const { player, exercise } = started();
    expect(exercise).toMatchObject({ status: "main", idx: 0, sentences: SENTENCES });
    expect(player).toHaveBeenCalledWith({ libraryWithMeta: library("file"), sentenceInfo: SENTENCES[0] });
  });

  it("changes nothing and sounds nothing for an empty choice", () => {
    const player = vi.fn();
    const exercise = DictationExercise.create(library("file"), player);
    expect(exercise.start([])).toBe(exercise);
    expect(player).not.toHaveBeenCalled();
  });

  it("walks to the result without sounding after the last sentence, leaving old values intact", () => {
    const { player, exercise } = started();
    const second = exercise.nextSentence();
    const third = second.nextSentence();
    const result = third.nextSentence();
    expect([second.idx, third.idx]).toEqual([1, 2]);
    expect(result).toMatchObject({ status: "result", idx: undefined });
    expect(player).toHaveBeenCalledTimes(3);
    expect(exercise.idx).toBe(0);
  });

  it.each([
    ["start outside the title", (e: DictationExercise) => e.start(SENTENCES).start(SENTENCES), "status is not title"],
    ["start without a library", () => DictationExercise.create(undefined, vi.fn()).start(SENTENCES), "libraryWithMeta is undefined"],
    ["next on the title", (e: DictationExercise) => e.nextSentence(), "status is not main"],
    ["result on the title", (e: DictationExercise) => e.goResult(), "status is not main"],
    ["play on the title", (e: DictationExercise) => e.play(), "cannot play"],
  ])("refuses %s", (_, operation, message) => {
    const exercise = DictationExercise.create(library("file"), vi.fn().mockResolvedValue(null));
    expect(() => operation(exercise)).toThrow(message);
  });

  it("keeps results, looked-up words once each, and drops them on reset", () => {
    const { exercise } = started();
    const later = exercise
      .pushResult({ id: "1", audioCount: 0, hintCount: 1, durationMs: 10 })
      .addDictionaryWord("world")
      .addDictionaryWord("World")
      .addDictionaryWord("world")
      .goResult();
    expect(later.results).toHaveLength(1);
    expect(later.dictionaryWords).toEqual(["world", "World"]);
    const reset = later.reset();
    expect(reset).toMatchObject({ status: "title", idx: undefined, sentences: [], results: [], dictionaryWords: [] });
    expect(reset.libraryWithMeta).toBe(later.libraryWithMeta);
  });

  it("replays the current sentence without changing the exercise", () => {
    const { player, exercise } = started();
    const second = exercise.nextSentence();
    expect(second.play()).toBe(second);
    expect(player).toHaveBeenLastCalledWith(expect.objectContaining({ sentenceInfo: SENTENCES[1] }));
    expect(second.getCurrentSentence()).toBe(SENTENCES[1]);
  });
});

describe("sentence player", () => {
  function client() {
    const speak = vi.fn().mockResolvedValue(null);
    const play = vi.fn().mockResolvedValue({});
    return { speak, play, stub: new StubClient().withSpeak(speak).withPlay(play) };
  }

  it.each([
    ["a YAML sentence is spoken", "file", s("1", "Hi."), "speak"],
    ["a zip sentence with an empty audio path is spoken", "zip", s(null, "Hi.", ""), "speak"],
    ["a zip sentence is played from its clip", "zip", s("7", "Hi.", "7.mp3"), "play"],
    ["a zip sentence without audio path is played from its clip", "zip", s("7", "Hi.", null), "play"],
  ])("%s", async (_, filetype, sentenceInfo, method) => {
    const { speak, play, stub } = client();
    const libraryWithMeta = library(filetype);
    await createSentencePlayer(stub)({ libraryWithMeta, sentenceInfo });
    if (method === "speak") {
      expect(speak).toHaveBeenCalledWith({ text: "Hi." });
      expect(play).not.toHaveBeenCalled();
    } else {
      expect(play).toHaveBeenCalledWith({ libraryPath: libraryWithMeta.path, sentenceId: "7" });
      expect(speak).not.toHaveBeenCalled();
    }
  });

  it.each([
    ["a zip sentence without id", "zip", "sentenceInfo.id is undefined"],
    ["an unknown file type", "pdf", "unknown filetype"],
  ])("fails for %s without a request", async (_, filetype, message) => {
    const { speak, play, stub } = client();
    await expect(
      createSentencePlayer(stub)({ libraryWithMeta: library(filetype), sentenceInfo: s(null, "Hi.", "x.mp3") }),
    ).rejects.toThrow(message);
    expect(speak).not.toHaveBeenCalled();
    expect(play).not.toHaveBeenCalled();
  });
});

describe("sentence choices", () => {
  const all = [s("a", "A"), s(null, "B"), s("c", "C"), s("d", "D")];
  const summaries = [
    { sentenceId: "B", isCompleted: 0, isStudying: 1, createdAt: 1 },
    { sentenceId: "c", isCompleted: 1, isStudying: 0, createdAt: 1 },
    { sentenceId: "gone", isCompleted: 0, isStudying: 1, createdAt: 1 },
  ];

  it("offers unstudied sentences by key in library order, up to the count", () => {
    expect(notYetStudied(all, summaries, 10).map(sentenceKey)).toEqual(["a", "d"]);
    expect(notYetStudied(all, summaries, 1).map(sentenceKey)).toEqual(["a"]);
  });

  it("offers weak sentences, also those recorded under their text", () => {
    expect(weak(all, summaries, 10).map(sentenceKey)).toEqual(["B"]);
  });

  it("draws at most ten sentences in the order of their random draws", () => {
    const draws = [0.9, 0.1, 0.5, 0.3];
    expect(randomChoice(all, () => draws.shift()!).map(sentenceKey)).toEqual(["B", "d", "c", "a"]);
    const many = Array.from({ length: 25 }, (_, i) => s(String(i), `S${i}`));
    const chosen = randomChoice(many);
    expect(chosen).toHaveLength(10);
    expect(new Set(chosen).size).toBe(10);
  });

  const row = (sentenceId: string, isStudying: number) => ({ sentenceId, isCompleted: 1 - isStudying, isStudying, createdAt: 1 });
  const twelve = Array.from({ length: 12 }, (_, i) => s(String(i), `S${i}`));

  it.each([
    {
      name: "two sentences sharing a studied id",
      all: [s("a", "A1"), s("a", "A2")],
      rows: [row("a", 0)],
      counts: { completed: 1, studying: 0 },
      labels: ["先頭から順にすべて (1)", "ランダムに 2 回 (4)"],
    },
    {
      name: "two sentences sharing a weak id",
      all: [s("a", "A1"), s("a", "A2"), s("b", "B")],
      rows: [row("a", 1)],
      counts: { completed: 0, studying: 1 },
      labels: ["先頭から順にすべて (1)", "未学習の文章から 1 回 (2)", "苦手なものから 1 回 (3)", "ランダムに 3 回 (4)"],
    },
    {
      name: "a weak key the library no longer has",
      all: [s("a", "A"), s("b", "B"), s("c", "C")],
      rows: [row("gone", 1)],
      counts: { completed: 0, studying: 1 },
      labels: ["先頭から順にすべて (1)", "未学習の文章から 2 回 (2)", "ランダムに 3 回 (4)"],
    },
    { name: "a library without sentences", all: [], rows: [], counts: { completed: 0, studying: 0 }, labels: [] },
    {
      name: "more sentences than one round",
      all: twelve,
      rows: [],
      counts: { completed: 0, studying: 0 },
      labels: ["先頭から順にすべて (1)", "未学習の文章から 10 回 (2)", "ランダムに 10 回 (4)"],
    },
  ])("offer only what starts sentences, each with the number it starts: $name", ({ all, rows, counts, labels }) => {
    const choices = sentenceChoices(all, rows, counts);
    expect(choices.map((choice) => choice.label)).toEqual(labels);
    for (const choice of choices) {
      const count = / (\d+) 回/.exec(choice.label)?.[1];
      expect(choice.sentences()).toHaveLength(count === undefined ? all.length : Number(count));
    }
  });
});
