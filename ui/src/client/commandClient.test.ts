import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fetchStudyLogFileSummary } from "../logic/progressQueries";
import { pickFolder } from "./bridge";
import { createCommandClient } from "./commandClient";
import { StubClient } from "./stubClient";

let invoke: ReturnType<typeof vi.fn>;
let log: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  invoke = vi.fn();
  window.__VELMAROX__ = { invoke };
  log = vi.spyOn(console, "log").mockImplementation(() => {});
  error = vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  delete window.__VELMAROX__;
});

describe("command client", () => {
  it("sends snake_case under req, logs the call and the camelCase reply", async () => {
    invoke.mockResolvedValue({ config: { library_root_path: "/home/u/velmarox", voice_id: null } });
    const reply = await createCommandClient().loadConfig({});
    expect(invoke).toHaveBeenCalledWith("load_config", { req: {} });
    expect(reply).toEqual({ config: { libraryRootPath: "/home/u/velmarox", voiceId: null } });
    expect(log.mock.calls).toEqual([
      ["load_config", {}],
      ["load_config response", reply],
    ]);
  });

  it("leaves an absent voice out of a saved config", async () => {
    invoke.mockResolvedValue({});
    await createCommandClient().saveConfig({ config: { libraryRootPath: "/lib", voiceId: undefined } });
    expect(invoke.mock.calls[0][1]).toStrictEqual({ req: { config: { library_root_path: "/lib" } } });
  });

  it.each([
    ["a command error", { name: "Generic", message: "failed to save settings" }],
    ["a shell rejection", "Command save_config not found"],
  ])("passes %s on unconverted and logs it", async (_, failure) => {
    invoke.mockRejectedValue(failure);
    await expect(createCommandClient().saveConfig({ config: { libraryRootPath: "/x" } })).rejects.toBe(failure);
    expect(error).toHaveBeenCalledWith("save_config error", failure);
  });

  it("runs a progress query as fetch_rows_by_query with bound parameters", async () => {
    invoke.mockResolvedValue([{ completedSentenceCount: 1, studying_sentence_count: 2 }]);
    const rows = await createCommandClient().fetchStudyLogFileSummary({ filePath: "a b.velmarox.yaml" });
    expect(invoke).toHaveBeenCalledWith("fetch_rows_by_query", {
      req: { sql: fetchStudyLogFileSummary.sql, params: ["a b.velmarox.yaml"] },
    });
    expect(rows).toEqual([{ completedSentenceCount: 1, studyingSentenceCount: 2 }]);
    expect(log.mock.calls[0]).toEqual([
      "fetch_study_log_file_summary",
      fetchStudyLogFileSummary.sql,
      { filePath: "a b.velmarox.yaml" },
    ]);
    expect(log.mock.calls[1][0]).toBe("fetch_rows_by_query");
  });

  it("reports a failed progress query under fetch_rows_by_query", async () => {
    const failure = { name: "Generic", message: "failed to fetch record: Database(...)" };
    invoke.mockRejectedValue(failure);
    await expect(createCommandClient().fetchTotalStudyLogSummary({})).rejects.toBe(failure);
    expect(log.mock.calls[0][0]).toBe("fetch_total_study_log_summary");
    expect(invoke.mock.calls[0][1]).toEqual({ req: { sql: expect.any(String), params: [] } });
    expect(error).toHaveBeenCalledWith("fetch_rows_by_query error", failure);
  });

  it("toggles the developer tools without req and without a console line", async () => {
    invoke.mockResolvedValue(null);
    await createCommandClient().toggleDevtools();
    expect(invoke).toHaveBeenCalledWith("toggle_devtools", {});
    expect(log).not.toHaveBeenCalled();
  });

  it("asks the dialog plugin for a folder with its own keys, unlogged", async () => {
    invoke.mockResolvedValue(null);
    expect(await pickFolder({ multiple: false, directory: true })).toBeNull();
    expect(invoke).toHaveBeenCalledWith("plugin:dialog|open", { options: { multiple: false, directory: true } });
    expect(log).not.toHaveBeenCalled();
  });
});

describe("stub client", () => {
  it("fails every method until one is put in place", async () => {
    const stub = new StubClient();
    await expect(stub.speak({ text: "hi" })).rejects.toThrow("Method not implemented.");
    expect(log).toHaveBeenCalledWith("speak", { text: "hi" });
    expect(() => stub.toggleDevtools()).toThrow("Method not implemented.");
    const speak = vi.fn().mockResolvedValue(null);
    expect(stub.withSpeak(speak)).toBe(stub);
    await stub.speak({ text: "hi" });
    expect(speak).toHaveBeenCalledWith({ text: "hi" });
  });
});
