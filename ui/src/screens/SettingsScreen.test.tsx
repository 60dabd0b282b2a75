import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { StubClient } from "../client/stubClient";
import { library, renderRoute, sentence } from "../test/render";

let dialog: ReturnType<typeof vi.fn>;
beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  dialog = vi.fn();
  window.__VELMAROX__ = { invoke: dialog };
});
afterEach(() => {
  delete window.__VELMAROX__;
});

const voices = [
  { id: "v1", name: "Zira", language: "en-US", gender: "Female" as const },
  { id: "v2", name: "Plain", language: "en-GB", gender: null },
];

function setup() {
  const stub = new StubClient();
  stub.loadConfig = vi.fn().mockResolvedValue({ config: { libraryRootPath: "/home/u/velmarox", voiceId: null } });
  stub.listVoices = vi.fn().mockResolvedValue({ voices });
  const saveConfig = vi.fn().mockResolvedValue({});
  stub.saveConfig = saveConfig;
  const view = renderRoute("/config", stub);
  return { saveConfig, stub, ...view };
}

const folderField = () => screen.getByLabelText("ライブラリディレクトリ") as HTMLInputElement;
const saveButton = () => screen.getByRole("button", { name: "Save" });

describe("settings", () => {
  it("enables Save only while the edits differ from the saved settings", async () => {
    setup();
    expect((await screen.findByLabelText("ライブラリディレクトリ")) as HTMLInputElement).toHaveValue("/home/u/velmarox");
    expect(saveButton()).toBeDisabled();
    fireEvent.change(folderField(), { target: { value: "/data/lib" } });
    expect(saveButton()).toBeEnabled();
    fireEvent.change(folderField(), { target: { value: "/home/u/velmarox" } });
    expect(saveButton()).toBeDisabled();
  });

  it("saves without a voice when none is chosen, then disables Save", async () => {
    const { saveConfig } = setup();
    fireEvent.change(await screen.findByLabelText("ライブラリディレクトリ"), { target: { value: "" } });
    fireEvent.click(saveButton());
    await waitFor(() => expect(saveButton()).toBeDisabled());
    expect(saveConfig.mock.calls[0][0]).toStrictEqual({ config: { libraryRootPath: "", voiceId: undefined } });
  });

  it("lists voices with their language and gender and saves the chosen one", async () => {
    const { saveConfig } = setup();
    fireEvent.mouseDown(within(await screen.findByTestId("voice-select")).getByRole("combobox"));
    const options = await screen.findAllByRole("option");
    expect(options.map((o) => o.textContent)).toEqual(["Zira (en-US / Female)", "Plain (en-GB )"]);
    fireEvent.click(options[0]);
    fireEvent.click(saveButton());
    await waitFor(() => expect(saveConfig).toHaveBeenCalled());
    expect(saveConfig.mock.calls[0][0]).toEqual({ config: { libraryRootPath: "/home/u/velmarox", voiceId: "v1" } });
  });

  it("takes a picked folder and ignores a cancelled picker", async () => {
    setup();
    await screen.findByLabelText("ライブラリディレクトリ");
    dialog.mockResolvedValueOnce(null);
    fireEvent.click(screen.getByRole("button", { name: "変更する" }));
    await waitFor(() => expect(dialog).toHaveBeenCalledWith("plugin:dialog|open", { options: { multiple: false, directory: true } }));
    expect(folderField()).toHaveValue("/home/u/velmarox");
    expect(saveButton()).toBeDisabled();
    dialog.mockResolvedValueOnce("/mnt/lessons");
    fireEvent.click(screen.getByRole("button", { name: "変更する" }));
    await waitFor(() => expect(folderField()).toHaveValue("/mnt/lessons"));
    expect(saveButton()).toBeEnabled();
  });

  it("keeps the edits and Save enabled when saving fails", async () => {
    const { saveConfig } = setup();
    saveConfig.mockRejectedValue({ name: "Generic", message: "failed to save settings into /x" });
    fireEvent.change(await screen.findByLabelText("ライブラリディレクトリ"), { target: { value: "/y" } });
    fireEvent.click(saveButton());
    await waitFor(() => expect(saveConfig).toHaveBeenCalled());
    expect(saveButton()).toBeEnabled();
    expect(folderField()).toHaveValue("/y");
  });

  it.each([
    ["succeeds", true],
    ["fails", false],
  ])("lists the saved folder's libraries when saving %s, the old ones otherwise", async (_, saves) => {
    const { saveConfig, router, stub } = setup();
    if (!saves) saveConfig.mockRejectedValue("failed to save settings into /x");
    let folder = "/home/u/velmarox";
    const loadLibraryFiles = vi.fn(async () => ({
      libraryWithMetas: [library(`${folder}/lesson.velmarox.yaml`, [sentence("1", "One.")])],
      warnings: [],
    }));
    const fileSummary = vi.fn(async () => [{ completedSentenceCount: 0, studyingSentenceCount: 0 }]);
    stub.withLoadLibraryFiles(loadLibraryFiles).withFetchStudyLogFileSummary(fileSummary);
    await act(() => router.navigate("/local_library"));
    expect(await screen.findByText("/home/u/velmarox/lesson.velmarox.yaml")).toBeInTheDocument();

    await act(() => router.navigate("/config"));
    fireEvent.change(await screen.findByLabelText("ライブラリディレクトリ"), { target: { value: "/data/lessons" } });
    folder = "/data/lessons";
    fireEvent.click(saveButton());
    await waitFor(() => expect(saveConfig).toHaveBeenCalled());
    await act(async () => {});
    await act(() => router.navigate("/local_library"));
    const shown = saves ? "/data/lessons/lesson.velmarox.yaml" : "/home/u/velmarox/lesson.velmarox.yaml";
    expect(await screen.findByText(shown)).toBeInTheDocument();
    expect(loadLibraryFiles).toHaveBeenCalledTimes(saves ? 2 : 1);
  });
});
