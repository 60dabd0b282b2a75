import { fireEvent, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { StubClient } from "../client/stubClient";
import { renderRoute } from "../test/render";

beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

const diagnosis = {
  ttsFeature: {
    isSpeaking: false,
    pitch: true,
    rate: true,
    stop: true,
    utteranceCallbacks: false,
    voice: true,
    getVoice: false,
    volume: true,
  },
  ttsVoices: [
    { id: "en-1", name: "Zira", gender: "Female" as const, language: "en-US" },
    { id: "en-2", name: "Sam", gender: null, language: "en-GB" },
  ],
  databasePath: "/home/u/.config/net.velmarox.app/database.db",
  version: "0.38.0",
  errorMessages: [],
};

describe("diagnosis", () => {
  it("shows the version, every speech flag and the voices", async () => {
    const stub = new StubClient().withDiagnose(async () => diagnosis);
    renderRoute("/diagnosis", stub);
    expect(await screen.findByLabelText("Version")).toHaveValue("0.38.0");
    const flags = ["getVoice", "isSpeaking", "pitch", "rate", "stop", "utteranceCallbacks", "voice", "volume"];
    expect(flags.map((flag) => (screen.getByLabelText(flag) as HTMLInputElement).value)).toEqual([
      "false", "false", "true", "true", "true", "false", "true", "true",
    ]);
    const rows = within(screen.getByRole("table", { name: "インストールされている音声の種類" })).getAllByRole("row");
    expect(rows.map((row) => Array.from(row.children).map((cell) => cell.textContent))).toEqual([
      ["Name", "ID", "Language", "Gender"],
      [" Zira ", " en-1 ", " en-US ", " Female "],
      [" Sam ", " en-2 ", " en-GB ", "  "],
    ]);
  });

  it("fires the failing command without leaving the screen and leads to the error test", async () => {
    const returnError = vi.fn().mockRejectedValue({ name: "Generic", message: "boom" });
    const { router } = renderRoute("/diagnosis", new StubClient().withDiagnose(async () => diagnosis).withReturnError(returnError));
    const [apiError, renderError] = await screen.findAllByRole("button", { name: "発生させる" });
    fireEvent.click(apiError);
    expect(returnError).toHaveBeenCalledWith({});
    expect(screen.getByText("環境の詳細")).toBeInTheDocument();
    fireEvent.click(renderError);
    expect(router.state.location.pathname).toBe("/error_test");
  });
});
