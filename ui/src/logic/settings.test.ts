import { describe, expect, it } from "vitest";
import { isConfigChanged, voiceLabel } from "./settings";

describe("settings changed flag", () => {
  const saved = { libraryRootPath: "/lib", voiceId: null };
  it.each([
    ["the same values", { libraryRootPath: "/lib", voiceId: null }, false],
    ["an absent voice against null", { libraryRootPath: "/lib" }, false],
    ["another folder", { libraryRootPath: "/lib2", voiceId: null }, true],
    ["an emptied folder", { libraryRootPath: "", voiceId: null }, true],
    ["a chosen voice", { libraryRootPath: "/lib", voiceId: "v1" }, true],
  ])("is right for %s", (_, edited, changed) => expect(isConfigChanged(saved, edited)).toBe(changed));
});

describe("voice label", () => {
  it.each([
    [{ name: "Kyoko", language: "ja-JP", gender: null }, "Kyoko (ja-JP )"],
    [{ name: "Zira", language: "en-US", gender: "Female" }, "Zira (en-US / Female)"],
  ])("%o reads %s", (voice, label) => expect(voiceLabel(voice)).toBe(label));
});
