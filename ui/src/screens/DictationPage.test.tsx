import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { StubClient } from "../client/stubClient";
import type { DailyStackRow, SentenceInfo, SentenceSummaryRow } from "../client/types";
import { datesBetween, lastWeekRange } from "../logic/dates";
import { library, renderRoute, sentence } from "../test/render";

beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

const PATH = "/home/u/velmarox/lesson one.velmarox.yaml";

// jsdom cannot lay out the charts; what matters is what the screen hands them.
vi.mock("@mui/x-charts/BarChart", () => ({
  BarChart: (props: object) => <div data-testid="bar-chart" data-props={JSON.stringify(props)} />,
}));

function setup(
  sentences: SentenceInfo[],
  summary = { completedSentenceCount: 0, studyingSentenceCount: 0 },
  { sentenceSummaries = [] as SentenceSummaryRow[], dailyStack = [] as DailyStackRow[], filetype = "file" } = {},
) {
  const speak = vi.fn().mockResolvedValue(null);
  const play = vi.fn().mockResolvedValue({});
  const insertStudyLog = vi.fn().mockResolvedValue(null);
  const searchInDictionary = vi.fn().mockResolvedValue(null);
  const stub = new StubClient()
    .withLoadLibraryFiles(async () => ({
      libraryWithMetas: [{ ...library(PATH, sentences, "Lesson"), filetype }],
      warnings: [],
    }))
    .withFetchStudyLogFileSummary(async () => [summary])
    .withFetchStudyLogSentenceSumamries(async () => sentenceSummaries)
    .withFetchStudyLogFileSummaryDailyStack(async () => dailyStack)
    .withSpeak(speak)
    .withPlay(play);
  stub.insertStudyLog = insertStudyLog;
  stub.searchInDictionary = searchInDictionary;
  const view = renderRoute(`/dictation?${new URLSearchParams({ path: PATH })}`, stub);
  return { speak, play, insertStudyLog, searchInDictionary, stub, ...view };
}

const key = (value: string, ctrlKey = false) => fireEvent.keyDown(document.body, { key: value, ctrlKey });
const typeText = (text: string) => [...text].forEach((c) => key(c));
const sentenceText = () =>
  Array.from(screen.getByTestId("sentence").children).map((cell) => [cell.textContent, cell.getAttribute("data-kind")]);

describe("title screen", () => {
  it("offers the choices the progress allows, and keys start them", async () => {
    const four = [sentence("1", "A."), sentence("2", "B."), sentence("3", "C."), sentence("4", "D.")];
    const { speak } = setup(four, { completedSentenceCount: 1, studyingSentenceCount: 0 });
    expect(await screen.findByRole("button", { name: "先頭から順にすべて (1)" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "未学習の文章から 3 回 (2)" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: /苦手なものから/ })).not.toBeInTheDocument();
    expect(screen.getByRole("button", { name: "ランダムに 4 回 (4)" })).toBeInTheDocument();
    expect(screen.getByText("進捗")).toBeInTheDocument();
    key("3");
    expect(speak).not.toHaveBeenCalled();
    key("4");
    expect(await screen.findByText("進捗 1/4")).toBeInTheDocument();
    expect(speak).toHaveBeenCalledTimes(1);
  });

  it("charts every day of the window oldest first up to the library's size, and key 3 studies the weak sentences", async () => {
    const four = [sentence("1", "A."), sentence("2", "B."), sentence("3", "C."), sentence("4", "D.")];
    const { fromDate, toDate } = lastWeekRange();
    const day = (date: string, completed: number, studying: number): DailyStackRow => ({
      date, sentenceCount: completed + studying, completedSentenceCount: completed, studyingSentenceCount: studying,
      hintCount: 0, audioCount: 0, durationMs: 0,
    });
    const row = (sentenceId: string, isStudying: number): SentenceSummaryRow => ({
      sentenceId, isCompleted: 1 - isStudying, isStudying, createdAt: 1,
    });
    const { speak } = setup(
      four,
      { completedSentenceCount: 1, studyingSentenceCount: 2 },
      { sentenceSummaries: [row("1", 0), row("3", 1), row("4", 1)], dailyStack: [day(toDate, 1, 2), day(fromDate, 0, 1)] },
    );
    expect(await screen.findByRole("button", { name: "未学習の文章から 1 回 (2)" })).toBeInTheDocument();
    const chart = JSON.parse(screen.getByTestId("bar-chart").getAttribute("data-props")!);
    expect(chart).toMatchObject({
      width: 400,
      height: 290,
      margin: { top: 10, bottom: 46, left: 40, right: 10 },
      yAxis: [{ min: 0, max: 4 }],
      series: [
        { data: [0, 0, 0, 0, 0, 0, 0, 1], color: "green" },
        { data: [1, 0, 0, 0, 0, 0, 0, 2], color: "orange" },
      ],
    });
    expect(chart.xAxis[0].data).toEqual(datesBetween(fromDate, toDate));
    key("3");
    expect(await screen.findByText("進捗 1/2")).toBeInTheDocument();
    expect(speak).toHaveBeenCalledWith({ text: "C." });
  });

  it("offers no choice for a library without sentences, and its keys stay on the title", async () => {
    const { speak } = setup([]);
    await screen.findByRole("button", { name: "ライブラリ一覧画面に戻る" });
    expect(screen.queryByRole("button", { name: /\(\d\)$/ })).not.toBeInTheDocument();
    key("1");
    key("4");
    expect(screen.getByText("Lesson")).toBeInTheDocument();
    expect(speak).not.toHaveBeenCalled();
  });

  it("leaves the page area empty for a path no library has", async () => {
    const { container } = renderRoute("/dictation?path=%2Fnowhere", new StubClient().withLoadLibraryFiles(async () => ({ libraryWithMetas: [], warnings: [] })));
    await waitFor(() => expect(screen.getByTitle("Home")).toBeInTheDocument());
    expect(container.querySelector("button:not([title])")).toBeNull();
  });
});

describe("dictation", () => {
  async function started(sentences: SentenceInfo[]) {
    const mocks = setup(sentences);
    await screen.findByRole("button", { name: "先頭から順にすべて (1)" });
    key("1");
    await screen.findByTestId("sentence");
    return mocks;
  }

  it("blocks on a wrong character until Backspace, counts a replay and a finishing hint, records and sounds again", async () => {
    const { speak, insertStudyLog } = await started([sentence("s1", "The"), sentence(null, "Next one.")]);
    expect(speak).toHaveBeenLastCalledWith({ text: "The" });
    expect(sentenceText()).toEqual([["_", "blank"], ["_", "blank"], ["_", "blank"]]);
    typeText("Thx");
    expect(sentenceText().map(([, kind]) => kind)).toEqual(["correct", "correct", "wrong"]);
    expect(screen.getByTestId("feedback")).toHaveTextContent("バックスペースキーを押して、入力した文字を削除してください");
    key("e");
    key("d", true);
    expect(sentenceText().map(([c]) => c).join("")).toBe("Thx");
    key("Backspace");
    key("s", true);
    expect(speak).toHaveBeenCalledTimes(2);
    expect(screen.getByTestId("translation")).not.toBeVisible();
    fireEvent.click(screen.getByRole("button", { name: "ヒント(Ctrl+d)" }));

    expect(insertStudyLog).toHaveBeenCalledTimes(1);
    expect(insertStudyLog.mock.calls[0][0]).toEqual({
      filePath: PATH,
      sentenceId: "s1",
      audioCount: 1,
      hintCount: 1,
      durationMs: expect.any(Number),
      createdAt: expect.any(Number),
    });
    // The request keeps the order in which the core lists its fields.
    expect(Object.keys(insertStudyLog.mock.calls[0][0])).toEqual([
      "filePath", "sentenceId", "audioCount", "hintCount", "durationMs", "createdAt",
    ]);
    expect(speak).toHaveBeenCalledTimes(3);
    expect(screen.getByTestId("feedback")).toHaveTextContent("よくできました！エンターキーを押して次の文章に進みましょう");
    expect(screen.getByTestId("translation")).toBeVisible();
    expect(screen.getByRole("button", { name: "次に進む (Enter)" })).toBeInTheDocument();

    // After completion: replay sounds but is not counted; Backspace changes nothing.
    key("s", true);
    key("Backspace");
    expect(speak).toHaveBeenCalledTimes(4);
    expect(sentenceText().map(([c]) => c).join("")).toBe("The");

    key("Enter");
    expect(await screen.findByText("進捗 2/2")).toBeInTheDocument();
    expect(speak).toHaveBeenLastCalledWith({ text: "Next one." });
    typeText("Next one.");
    expect(insertStudyLog.mock.calls[1][0]).toMatchObject({ sentenceId: "Next one.", hintCount: 0, audioCount: 0 });
    key("Enter");

    // After the last sentence the result lists both: one orange strip, one green.
    const results = await screen.findByTestId("results");
    const strips = within(results).getAllByTestId("result-strip");
    expect(strips.map((strip) => strip.style.backgroundColor)).toEqual(["orange", "green"]);
    expect(within(results).getByText("訳:The")).toBeInTheDocument();
  });

  it("types Ctrl+a as a, Ctrl+Shift+s as S, and ignores Enter before completion", async () => {
    const { speak, insertStudyLog } = await started([sentence("x", "aS")]);
    key("Enter");
    key("a", true);
    expect(sentenceText()).toEqual([["a", "correct"], ["_", "blank"]]);
    key("S", true);
    expect(speak).toHaveBeenCalledTimes(2);
    expect(insertStudyLog.mock.calls[0][0]).toMatchObject({ hintCount: 0, audioCount: 0 });
  });

  it("draws a long sentence one cell per character in order, a mistake and its erasure included", async () => {
    const text = "The quick brown fox jumps over the lazy dog.";
    const { insertStudyLog } = await started([sentence("long", text)]);
    const blanks = [...text].map((c) => (c === " " ? [" ", "space"] : ["_", "blank"]));
    expect(sentenceText()).toEqual(blanks);
    typeText(text.slice(0, 16));
    key("#");
    const typed = [...text.slice(0, 16)].map((c) => [c, "correct"]);
    expect(sentenceText()).toEqual([...typed, ["#", "wrong"], ...blanks.slice(17)]);
    key("Backspace");
    expect(sentenceText()).toEqual([...typed, ...blanks.slice(16)]);
    typeText(text.slice(16));
    expect(sentenceText()).toEqual([...text].map((c) => [c, "correct"]));
    expect(insertStudyLog).toHaveBeenCalledTimes(1);
  });

  it.each(["ヒント(Ctrl+d)", "もう一度聞く(Ctrl+s)"])(
    "gives the keyboard back after %s is clicked: Enter changes nothing, Space is typed",
    async (name) => {
      const { insertStudyLog } = await started([sentence("x", "a b")]);
      const button = screen.getByRole("button", { name });
      button.focus();
      fireEvent.click(button);
      expect(document.activeElement).not.toBe(button);
      key("Enter");
      typeText(name.startsWith("ヒント") ? " b" : "a b");
      expect(insertStudyLog).toHaveBeenCalledTimes(1);
      expect(insertStudyLog.mock.calls[0][0]).toMatchObject(
        name.startsWith("ヒント") ? { hintCount: 1, audioCount: 0 } : { hintCount: 0, audioCount: 1 },
      );
    },
  );

  it("tells the learner when a finished sentence was not recorded, also after going on", async () => {
    const { insertStudyLog } = await started([sentence("x", "A"), sentence("y", "B")]);
    let refuseFirst: (reason: unknown) => void = () => {};
    insertStudyLog
      .mockReturnValueOnce(new Promise((_, reject) => (refuseFirst = reject)))
      .mockRejectedValueOnce({ name: "Generic", message: "file_path must be the absolute path in library path" });
    typeText("A");
    key("Enter");
    await screen.findByText("進捗 2/2");
    expect(screen.queryByTestId("unrecorded")).not.toBeInTheDocument();
    await act(async () => refuseFirst("store unavailable"));
    expect(screen.getByTestId("unrecorded")).toHaveTextContent("1 文目の学習記録を保存できませんでしたstore unavailable");
    typeText("B");
    expect(await screen.findByText("file_path must be the absolute path in library path")).toBeInTheDocument();
    expect(screen.getByTestId("unrecorded")).toHaveTextContent("この文章の学習記録を保存できませんでした");
  });

  it("records nothing for a sentence left unfinished", async () => {
    const { insertStudyLog } = await started([sentence("x", "Hello")]);
    typeText("He");
    fireEvent.click(screen.getByRole("button", { name: "やめる" }));
    expect(await screen.findByText("おつかれさまでした！")).toBeInTheDocument();
    expect(insertStudyLog).not.toHaveBeenCalled();
    expect(within(screen.getByTestId("results")).queryAllByTestId("result-strip")).toHaveLength(0);
    expect(screen.getByText("00:00")).toBeInTheDocument();
  });

  it("looks up a selection and highlights the trimmed word in the results", async () => {
    const { searchInDictionary } = await started([sentence("w", "Hello, world!")]);
    const text = screen.getByTestId("translation");
    const range = document.createRange();
    range.selectNodeContents(text);
    vi.spyOn(window, "getSelection").mockReturnValue({
      toString: () => " world!",
      removeAllRanges: vi.fn(),
    } as unknown as Selection);
    fireEvent.mouseUp(document.body);
    expect(searchInDictionary).toHaveBeenCalledWith({ text: " world!" });
    typeText("Hello, world!");
    key("Enter");
    const results = await screen.findByTestId("results");
    const highlighted = Array.from(results.querySelectorAll('[data-highlighted="true"]')).map((s) => s.textContent);
    expect(highlighted).toEqual(["world"]);
  });
});

describe("result screen", () => {
  it("replays a listed zip sentence from its clip, and leaves for the statistics on s, also with Ctrl, not on S", async () => {
    const { play, speak, router } = setup([sentence("clip1", "Hi")], undefined, { filetype: "zip" });
    await screen.findByRole("button", { name: "先頭から順にすべて (1)" });
    key("1");
    await screen.findByTestId("sentence");
    typeText("Hi");
    key("Enter");
    await screen.findByText("おつかれさまでした！");
    play.mockClear();
    fireEvent.click(screen.getByTitle("Play"));
    expect(play).toHaveBeenCalledWith({ libraryPath: PATH, sentenceId: "clip1" });
    expect(speak).not.toHaveBeenCalled();
    key("S");
    expect(router.state.location.pathname).toBe("/dictation");
    key("s", true);
    expect(router.state.location.pathname).toBe("/stats");
  });

  it("shows this exercise's entry even right after the title screen asked, and so does the title after it", async () => {
    const { insertStudyLog, stub } = setup([sentence("x", "A")]);
    let studied = false;
    insertStudyLog.mockImplementation(async () => {
      studied = true;
      return null;
    });
    stub
      .withFetchStudyLogFileSummary(async () => [{ completedSentenceCount: studied ? 1 : 0, studyingSentenceCount: 0 }])
      .withFetchStudyLogSentenceSumamries(async () =>
        studied ? [{ sentenceId: "x", isCompleted: 1, isStudying: 0, createdAt: 1 }] : [],
      );
    expect(await screen.findByRole("button", { name: "未学習の文章から 1 回 (2)" })).toBeInTheDocument();
    key("1");
    await screen.findByTestId("sentence");
    typeText("A");
    key("Enter");
    await screen.findByText("おつかれさまでした！");
    expect(screen.getByText("100")).toBeInTheDocument();
    key("Enter");
    await screen.findByRole("button", { name: "先頭から順にすべて (1)" });
    expect(screen.queryByRole("button", { name: /未学習の文章から/ })).not.toBeInTheDocument();
  });

  it("shows the completion ratio of the library and returns to the title with Enter", async () => {
    const seven = Array.from({ length: 7 }, (_, i) => sentence(String(i), `S${i}`));
    setup(seven, { completedSentenceCount: 3, studyingSentenceCount: 1 });
    await screen.findByRole("button", { name: "先頭から順にすべて (1)" });
    key("1");
    fireEvent.click(await screen.findByRole("button", { name: "やめる" }));
    await screen.findByText("達成率");
    expect(screen.getByText("42")).toBeInTheDocument();
    await act(async () => {});
    key("Enter");
    expect(await screen.findByRole("button", { name: "先頭から順にすべて (1)" })).toBeInTheDocument();
  });
});
