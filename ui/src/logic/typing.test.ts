import { describe, expect, it } from "vitest";
import { backspace, cells, feedback, hint, initialTyping, replay, trimToLetters, typeCharacter } from "./typing";

describe("typing", () => {
  const text = "The";

  it("blocks on a wrong character until Backspace removes it", () => {
    let state = ["T", "h", "x"].reduce(typeCharacter, initialTyping);
    expect(feedback(text, state.input)).toBe("wrong");
    expect(cells(text, state.input).map((c) => c.kind)).toEqual(["correct", "correct", "wrong"]);
    state = backspace(state);
    expect(feedback(text, state.input)).toBe("normal");
    expect(backspace(initialTyping)).toEqual(initialTyping);
  });

  it("counts a hint that completes the sentence and no replay after completion", () => {
    let state = replay(typeCharacter(typeCharacter(initialTyping, "T"), "h"), text);
    state = hint(state, text);
    expect(state).toEqual({ input: "The", hintCount: 1, audioCount: 1 });
    expect(feedback(text, state.input)).toBe("done");
    expect(replay(state, text)).toBe(state);
  });

  it("shows blanks by word length and marks a wrong space", () => {
    expect(cells("a b’", "").map((c) => c.character).join("")).toBe("_ __");
    expect(cells("a b", "ax").map((c) => c.kind)).toEqual(["correct", "wrong", "blank"]);
    expect(cells("ab", "a ").map((c) => c.kind)).toEqual(["correct", "wrongSpace"]);
  });

  it.each([
    ["world!", "world"],
    ["“Hello, world”", "Hello, world"],
    ["!?", ""],
  ])("remembers the selection %s as %s", (selection, word) => expect(trimToLetters(selection)).toBe(word));
});
