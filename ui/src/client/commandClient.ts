import { toCamelKeys, toSnakeKeys } from "../logic/caseKeys";
import { progressQueries, type ProgressQueryArgs, type ProgressQueryName } from "../logic/progressQueries";
import { invoke } from "./bridge";
import type { CommandClient } from "./types";

export function invokeCommand<A, R>(command: string): (args: A) => Promise<R> {
  return async (args: A) => {
    console.log(command, args);
    try {
      const reply = toCamelKeys<R>(await invoke(command, { req: toSnakeKeys(args) }));
      console.log(`${command} response`, reply);
      return reply;
    } catch (failure) {
      // Passed on exactly as the core sent it: screens show its name and message.
      console.error(`${command} error`, failure);
      throw failure;
    }
  };
}

export function progressQuery<N extends ProgressQueryName, R>(name: N): (args: ProgressQueryArgs[N]) => Promise<R> {
  const query = progressQueries[name] as { sql: string; params: (args: ProgressQueryArgs[N]) => string[] };
  const fetchRows = invokeCommand<{ sql: string; params: string[] }, R>("fetch_rows_by_query");
  return (args) => {
    const params = query.params(args);
    console.log(name, query.sql, args);
    return fetchRows({ sql: query.sql, params });
  };
}

export function createCommandClient(): CommandClient {
  return {
    diagnose: invokeCommand("diagnose"),
    fetchStudyLogFileSummary: progressQuery("fetch_study_log_file_summary"),
    fetchStudyLogSentenceSummaries: progressQuery("fetch_study_log_sentence_summaries"),
    fetchStudyLogDailySummaries: progressQuery("fetch_study_log_daily_summaries"),
    fetchTotalStudyLogSummary: progressQuery("fetch_total_study_log_summary"),
    fetchStudyLogFileSummaryDailyStack: progressQuery("fetch_study_log_file_summary_daily_stack"),
    insertStudyLog: invokeCommand("insert_study_log"),
    listVoices: invokeCommand("list_voices"),
    loadConfig: invokeCommand("load_config"),
    loadLibraryFiles: invokeCommand("load_library_files"),
    saveConfig: invokeCommand("save_config"),
    searchInDictionary: invokeCommand("search_in_dictionary"),
    speak: invokeCommand("speak"),
    returnError: invokeCommand("return_error"),
    revealLibraryDirectory: invokeCommand("reveal_library_directory"),
    play: invokeCommand("play"),
    toggleDevtools: async () => toCamelKeys(await invoke("toggle_devtools", {})),
  };
}
