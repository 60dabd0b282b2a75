import { render, screen } from "@testing-library/react";
import { App } from "../App";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { StubClient } from "../client/stubClient";
import { renderRoute } from "../test/render";

beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

function activeItems() {
  return ["Home", "ライブラリ", "成績表", "設定"].filter(
    (title) => screen.getByTitle(title).querySelector('[data-active="true"]') !== null,
  );
}

describe("frame", () => {
  it.each([
    ["/", ["Home"]],
    ["/stats", ["成績表"]],
    ["/dictation?path=%2Fnowhere", ["ライブラリ"]],
    ["/diagnosis", ["設定"]],
  ])("on %s marks %j active", async (path, active) => {
    const client = new StubClient()
      .withLoadLibraryFiles(async () => ({ libraryWithMetas: [], warnings: [] }))
      .withDiagnose(() => new Promise(() => {}))
      .withFetchTotalStudyLogSummary(() => new Promise(() => {}))
      .withFetchStudyLogDailySummaries(() => new Promise(() => {}));
    renderRoute(path, client);
    expect(await screen.findByTitle("Home")).toBeInTheDocument();
    expect(activeItems()).toEqual(active);
  });

  it("shows the logo at home", () => {
    renderRoute("/", new StubClient());
    expect(screen.getByAltText("logo")).toHaveAttribute("src", "/app-icon.svg");
  });

  it("replaces the whole frame with the error page when a screen fails", async () => {
    const failure = { name: "Generic", message: "this is an error for debugging" };
    renderRoute("/error_test", new StubClient().withReturnError(() => Promise.reject(failure)));
    expect(screen.getByText("No Error")).toBeInTheDocument();
    expect(await screen.findByText("エラー名: Generic")).toBeInTheDocument();
    expect(screen.getByTestId("error-message")).toHaveTextContent("this is an error for debugging");
    expect(screen.getByTestId("error-stack")).toBeEmptyDOMElement();
    expect(screen.getByRole("button", { name: "トップ画面に戻る" })).toBeInTheDocument();
    expect(screen.queryByTitle("Home")).not.toBeInTheDocument();
  });

  it("shows empty fields for a plain-text rejection", async () => {
    renderRoute("/error_test", new StubClient().withReturnError(() => Promise.reject("Command return_error not found")));
    expect(await screen.findByText("エラー名:")).toBeInTheDocument();
    expect(screen.getByTestId("error-message")).toBeEmptyDOMElement();
  });

  it("shows the version from the diagnosis in the corner of the whole page", async () => {
    render(<App client={new StubClient().withDiagnose(async () => ({ version: "0.38.0" }) as never)} />);
    expect(await screen.findByTestId("version-footer")).toHaveTextContent(/^v0\.38\.0$/);
    expect(screen.getByAltText("logo")).toBeInTheDocument();
  });

  it("keeps the version over the error page", async () => {
    window.history.pushState({}, "", "/error_test");
    const client = new StubClient()
      .withDiagnose(async () => ({ version: "0.38.0" }) as never)
      .withReturnError(() => Promise.reject({ name: "Generic", message: "boom" }));
    render(<App client={client} />);
    expect(await screen.findByText("エラー名: Generic")).toBeInTheDocument();
    expect(await screen.findByTestId("version-footer")).toHaveTextContent("v0.38.0");
    window.history.pushState({}, "", "/");
  });

  // Paths match exactly: another case or a trailing slash is a path outside the table.
  it.each(["/nowhere", "/CONFIG", "/config/", "/Local_Library", "/stats/"])(
    "shows the router's own display, without the frame, for %s",
    (path) => {
      renderRoute(path, new StubClient());
      expect(screen.getByText(/404 Not Found/)).toBeInTheDocument();
      expect(screen.queryByTitle("Home")).not.toBeInTheDocument();
    },
  );
});
