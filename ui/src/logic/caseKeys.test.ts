import { describe, expect, it } from "vitest";
import { toCamel, toCamelKeys, toSnake, toSnakeKeys } from "./caseKeys";

describe("key names", () => {
  it.each([
    ["library_with_metas", "libraryWithMetas"],
    ["tts_feature", "ttsFeature"],
    ["kebab-case-key", "kebabCaseKey"],
    ["col_1", "col_1"],
    ["double__under", "double_Under"],
    ["trailing_", "trailing_"],
    ["completedSentenceCount", "completedSentenceCount"],
  ])("%s becomes %s towards camelCase", (input, expected) => {
    expect(toCamel(input)).toBe(expected);
  });

  it.each([
    ["libraryRootPath", "library_root_path"],
    ["durationMs", "duration_ms"],
    ["text", "text"],
  ])("%s becomes %s towards snake case", (input, expected) => {
    expect(toSnake(input)).toBe(expected);
  });
});

describe("key conversion walk", () => {
  it("converts keys of objects nested in lists, keeps key order and leaves values alone", () => {
    const reply = {
      library_with_metas: [
        {
          library: { sentence_infos: [{ id: null, audio_path: "a_b", text: "snake_case text" }] },
          relative_path: "x.velmarox.yaml",
        },
      ],
      warnings: [],
    };
    const camel = toCamelKeys<Record<string, unknown>>(reply);
    expect(camel).toEqual({
      libraryWithMetas: [
        {
          library: { sentenceInfos: [{ id: null, audioPath: "a_b", text: "snake_case text" }] },
          relativePath: "x.velmarox.yaml",
        },
      ],
      warnings: [],
    });
    expect(Object.keys((camel.libraryWithMetas as object[])[0])).toEqual(["library", "relativePath"]);
  });

  it("passes scalars through and leaves absent keys out of requests", () => {
    expect(toSnakeKeys(null)).toBeNull();
    expect(toSnakeKeys("camelCase")).toBe("camelCase");
    expect(toSnakeKeys({ config: { libraryRootPath: "/x", voiceId: undefined } })).toStrictEqual({
      config: { library_root_path: "/x" },
    });
  });
});
