import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { StubClient } from "../client/stubClient";
import { library, renderRoute, sentence } from "../test/render";

beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

const ten = Array.from({ length: 10 }, (_, i) => sentence(String(i), `Sentence ${i}.`));
const tricky = library("/home/u x/lib\\a+b.velmarox.yaml", [sentence("1", "One.")], "Tricky");

function client(overrides: Partial<Record<string, unknown>> = {}) {
  const reveal = vi.fn().mockResolvedValue({});
  const loadLibraryFiles = vi.fn(async () => ({
    libraryWithMetas: [library("/home/u/velmarox/ten.velmarox.yaml", ten, "Ten"), tricky],
    warnings: [{ path: "/home/u/velmarox/bad.velmarox.yaml", message: "failed to parse: bad indent" }],
  }));
  const fileSummary = vi.fn(async ({ filePath }: { filePath: string }) =>
    filePath === "ten.velmarox.yaml"
      ? [{ completedSentenceCount: 3, studyingSentenceCount: 2 }]
      : [{ completedSentenceCount: 0, studyingSentenceCount: 0 }],
  );
  const stub = new StubClient().withLoadLibraryFiles(loadLibraryFiles).withFetchStudyLogFileSummary(fileSummary);
  stub.revealLibraryDirectory = reveal;
  Object.assign(stub, overrides);
  return { stub, reveal, loadLibraryFiles, fileSummary };
}

describe("library list", () => {
  it("shows only the title and the button for an empty library folder", async () => {
    const stub = new StubClient().withLoadLibraryFiles(async () => ({ libraryWithMetas: [], warnings: [] }));
    renderRoute("/local_library", stub);
    expect(await screen.findByText("ライブラリ一覧")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "ディレクトリを開く" })).toBeInTheDocument();
    expect(screen.queryByText(/全文章数/)).not.toBeInTheDocument();
  });

  it("shows each library's figures and bar, and the warnings below", async () => {
    const { stub, reveal } = client();
    renderRoute("/local_library", stub);
    const card = (await screen.findByText("Ten")).closest("button")!;
    expect(within(card).getByText("全文章数: 10")).toBeInTheDocument();
    expect(within(card).getByText("学習済み: 30%")).toBeInTheDocument();
    expect(within(card).getByText("学習中: 20%")).toBeInTheDocument();
    expect(within(card).getByText("/home/u/velmarox/ten.velmarox.yaml")).toBeInTheDocument();
    const widths = Array.from(card.querySelectorAll("[data-colour]")).map((b) => (b as HTMLElement).style.width);
    expect(widths).toEqual(["30%", "20%", "50%"]);
    expect(screen.getByText("/home/u/velmarox/bad.velmarox.yaml")).toBeInTheDocument();
    expect(screen.getByText("failed to parse: bad indent")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "ディレクトリを開く" }));
    expect(reveal).toHaveBeenCalledWith({});
  });

  it("opens the dictation of a clicked library with its path form-encoded, reusing what was fetched", async () => {
    const { stub, fileSummary } = client({
      fetchStudyLogSentenceSummaries: async () => [],
      fetchStudyLogFileSummaryDailyStack: async () => [],
    });
    const { router } = renderRoute("/local_library", stub);
    fireEvent.click((await screen.findByText("Tricky")).closest("button")!);
    expect(router.state.location.pathname).toBe("/dictation");
    expect(router.state.location.search).toBe("?path=%2Fhome%2Fu+x%2Flib%5Ca%2Bb.velmarox.yaml");
    expect(await screen.findByRole("heading", { name: "Tricky" })).toBeInTheDocument();
    // Within two seconds the title screen shares the card's summary request.
    expect(fileSummary.mock.calls.filter(([args]) => args.filePath === tricky.relativePath)).toHaveLength(1);
  });

  it("fetches the library list once per page load, however often it is shown", async () => {
    const { stub, loadLibraryFiles } = client();
    renderRoute("/local_library", stub, { dedupingInterval: 0 });
    expect(await screen.findByText("Ten")).toBeInTheDocument();
    fireEvent.click(screen.getByTitle("Home"));
    await waitFor(() => expect(screen.queryByText("Ten")).not.toBeInTheDocument());
    fireEvent.click(screen.getByTitle("ライブラリ"));
    expect(await screen.findByText("Ten")).toBeInTheDocument();
    // A revalidation of cached data would start on the next animation frame.
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(loadLibraryFiles).toHaveBeenCalledTimes(1);
  });

  it("shows the error page when a card's summary fails", async () => {
    const { stub } = client();
    stub.withFetchStudyLogFileSummary(() => Promise.reject({ name: "Generic", message: "failed to fetch record: x" }));
    renderRoute("/local_library", stub);
    await waitFor(() => expect(screen.getByText("エラー名: Generic")).toBeInTheDocument());
  });

  it("asks for the figures of the cards in view only, and for the next ones as the list scrolls", async () => {
    // jsdom lays nothing out: every row is given the height of a card, the window its usual 768 px.
    vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockReturnValue(120);
    const many = Array.from({ length: 300 }, (_, i) =>
      library(`/home/u/velmarox/lib-${String(i).padStart(3, "0")}.velmarox.yaml`, ten, `Lib ${i}`),
    );
    const fileSummary = vi.fn(async (_: { filePath: string }) => [{ completedSentenceCount: 1, studyingSentenceCount: 1 }]);
    const stub = new StubClient()
      .withLoadLibraryFiles(async () => ({ libraryWithMetas: many, warnings: [] }))
      .withFetchStudyLogFileSummary(fileSummary);
    renderRoute("/local_library", stub);
    expect(await screen.findByText("Lib 0")).toBeInTheDocument();
    const asked = () => new Set(fileSummary.mock.calls.map(([args]) => args.filePath));
    const shown = () => screen.getAllByRole("heading", { level: 6 }).map((heading) => Number(heading.textContent!.slice(4)));
    expect(asked().size).toBeLessThan(20);

    const scrollTo = (y: number) => {
      Object.defineProperty(window, "scrollY", { value: y, configurable: true });
      fireEvent.scroll(window);
    };
    scrollTo(200 * 128);
    await waitFor(() => expect(screen.queryByText("Lib 0")).not.toBeInTheDocument());
    await waitFor(() => expect(shown().length).toBeGreaterThan(5));
    const [first] = shown();
    // The cards of the new window, in list order, each with its own figures asked for.
    expect(first).toBeGreaterThan(100);
    expect(shown()).toEqual(shown().map((_, i) => first + i));
    for (const number of shown()) expect(asked()).toContain(`lib-${String(number).padStart(3, "0")}.velmarox.yaml`);
    expect(asked().size).toBeLessThan(40);
    scrollTo(0);
  });
});
