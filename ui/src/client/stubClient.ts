import type { CommandClient } from "./types";

const NOT_IMPLEMENTED = "Method not implemented.";

function unimplemented(name: string) {
  return (args: unknown): Promise<never> => {
    console.log(name, args);
    return Promise.reject(new Error(NOT_IMPLEMENTED));
  };
}

// Stands in for the core where no provider gives a real client (tests).
// Every method fails until a test puts its own in place.
export class StubClient implements CommandClient {
  diagnose: CommandClient["diagnose"] = unimplemented("diagnose");
  fetchStudyLogFileSummary: CommandClient["fetchStudyLogFileSummary"] = unimplemented("fetch_study_log_file_summary");
  fetchStudyLogSentenceSummaries: CommandClient["fetchStudyLogSentenceSummaries"] = unimplemented(
    "fetch_study_log_sentence_summaries",
  );
  fetchStudyLogDailySummaries: CommandClient["fetchStudyLogDailySummaries"] = unimplemented(
    "fetch_study_log_daily_summaries",
  );
  fetchTotalStudyLogSummary: CommandClient["fetchTotalStudyLogSummary"] = unimplemented("fetch_total_study_log_summary");
  fetchStudyLogFileSummaryDailyStack: CommandClient["fetchStudyLogFileSummaryDailyStack"] = unimplemented(
    "fetch_study_log_file_summary_daily_stack",
  );
  insertStudyLog: CommandClient["insertStudyLog"] = unimplemented("insert_study_log");
  listVoices: CommandClient["listVoices"] = unimplemented("list_voices");
  loadConfig: CommandClient["loadConfig"] = unimplemented("load_config");
  loadLibraryFiles: CommandClient["loadLibraryFiles"] = unimplemented("load_library_files");
  saveConfig: CommandClient["saveConfig"] = unimplemented("save_config");
  searchInDictionary: CommandClient["searchInDictionary"] = unimplemented("search_in_dictionary");
  speak: CommandClient["speak"] = unimplemented("speak");
  returnError: CommandClient["returnError"] = unimplemented("return_error");
  revealLibraryDirectory: CommandClient["revealLibraryDirectory"] = unimplemented("reveal_library_directory");
  play: CommandClient["play"] = unimplemented("play");
  toggleDevtools: CommandClient["toggleDevtools"] = () => {
    throw new Error(NOT_IMPLEMENTED);
  };

  withFetchStudyLogSentenceSumamries(fn: CommandClient["fetchStudyLogSentenceSummaries"]): this {
    this.fetchStudyLogSentenceSummaries = fn;
    return this;
  }
  withFetchStudyLogFileSummary(fn: CommandClient["fetchStudyLogFileSummary"]): this {
    this.fetchStudyLogFileSummary = fn;
    return this;
  }
  withFetchTotalStudyLogSummary(fn: CommandClient["fetchTotalStudyLogSummary"]): this {
    this.fetchTotalStudyLogSummary = fn;
    return this;
  }
  withFetchStudyLogDailySummaries(fn: CommandClient["fetchStudyLogDailySummaries"]): this {
    this.fetchStudyLogDailySummaries = fn;
    return this;
  }
  withFetchStudyLogFileSummaryDailyStack(fn: CommandClient["fetchStudyLogFileSummaryDailyStack"]): this {
    this.fetchStudyLogFileSummaryDailyStack = fn;
    return this;
  }
  withSpeak(fn: CommandClient["speak"]): this {
    this.speak = fn;
    return this;
  }
  withLoadLibraryFiles(fn: CommandClient["loadLibraryFiles"]): this {
    this.loadLibraryFiles = fn;
    return this;
  }
  withDiagnose(fn: CommandClient["diagnose"]): this {
    this.diagnose = fn;
    return this;
  }
  withReturnError(fn: CommandClient["returnError"]): this {
    this.returnError = fn;
    return this;
  }
  withPlay(fn: CommandClient["play"]): this {
    this.play = fn;
    return this;
  }
}
