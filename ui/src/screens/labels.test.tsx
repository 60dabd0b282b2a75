import { fireEvent, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { StubClient } from "../client/stubClient";
import { library, renderRoute, sentence } from "../test/render";

// Button labels name keys ("Ctrl+s", "Enter"): shown in capitals they would
// ask for other keys, so every button shows its text as written.

vi.mock("@mui/x-charts/BarChart", () => ({ BarChart: () => null }));

beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

async function expectButtons(labels: string[]) {
  await waitFor(() => expect(screen.getAllByRole("button").filter((b) => b.textContent!.trim() !== "").length).toBe(labels.length));
  const buttons = screen.getAllByRole("button").filter((button) => button.textContent!.trim() !== "");
  expect(buttons.map((button) => [button.textContent!.trim(), getComputedStyle(button).textTransform])).toEqual(
    labels.map((label) => [label, "none"]),
  );
}

const key = (value: string) => fireEvent.keyDown(document.body, { key: value });

describe("button labels", () => {
  it("keep their case through the title, dictation and result screens", async () => {
    const path = "/home/u/velmarox/a.velmarox.yaml";
    const stub = new StubClient()
      .withLoadLibraryFiles(async () => ({ libraryWithMetas: [library(path, [sentence("1", "Go."), sentence("2", "Up.")])], warnings: [] }))
      .withFetchStudyLogFileSummary(async () => [{ completedSentenceCount: 0, studyingSentenceCount: 1 }])
      .withFetchStudyLogSentenceSumamries(async () => [{ sentenceId: "2", isCompleted: 0, isStudying: 1, createdAt: 1 }])
      .withFetchStudyLogFileSummaryDailyStack(async () => [])
      .withSpeak(async () => null);
    stub.insertStudyLog = async () => null;
    renderRoute(`/dictation?${new URLSearchParams({ path })}`, stub);
    await expectButtons([
      "先頭から順にすべて (1)",
      "未学習の文章から 1 回 (2)",
      "苦手なものから 1 回 (3)",
      "ランダムに 2 回 (4)",
      "ライブラリ一覧画面に戻る",
    ]);
    key("1");
    await expectButtons(["やめる", "もう一度聞く(Ctrl+s)", "ヒント(Ctrl+d)"]);
    ["G", "o", "."].forEach(key);
    await expectButtons(["やめる", "もう一度聞く(Ctrl+s)", "次に進む (Enter)"]);
    fireEvent.click(screen.getByRole("button", { name: "やめる" }));
    await expectButtons(["タイトルに戻る (Enter)", "成績表を見る (S)"]);
  });

  it.each([
    [
      "/config",
      (stub: StubClient) => {
        stub.loadConfig = async () => ({ config: { libraryRootPath: "/l", voiceId: null } });
        stub.listVoices = async () => ({ voices: [] });
      },
      ["変更する", "詳細を表示する", "Back", "Save"],
    ],
    [
      "/local_library",
      (stub: StubClient) => stub.withLoadLibraryFiles(async () => ({ libraryWithMetas: [], warnings: [] })),
      ["ディレクトリを開く"],
    ],
    [
      "/error_test",
      (stub: StubClient) => stub.withReturnError(() => Promise.reject({ name: "Generic", message: "boom" })),
      ["トップ画面に戻る"],
    ],
  ])("keep their case on %s", async (path, prepare, labels) => {
    const stub = new StubClient();
    prepare(stub);
    renderRoute(path, stub);
    await expectButtons(labels);
  });
});
