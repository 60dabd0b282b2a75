import { describe, expect, it } from "vitest";
import { tokenize } from "./highlight";

describe("highlight tokens", () => {
  it.each([
    ["Hello, world!", ["Hello", ",", " ", "world", "!"]],
    ["I saw a, cat", ["I", " ", "saw", " ", "a,", " ", "cat"]],
    ["two  spaces", ["two", " ", " ", "spaces"]],
    ["“don't”", ["“", "don't", "”"]],
    ["", []],
  ])("%s", (text, tokens) => {
    expect(tokenize(text)).toEqual(tokens);
    expect(tokenize(text).join("")).toBe(text);
  });
});
