import { useCallback, useRef } from "react";
import useSWR, { useSWRConfig, type SWRConfiguration } from "swr";
import { useClient } from "./context";

export const noRevalidation: SWRConfiguration = {
  revalidateIfStale: false,
  revalidateOnFocus: false,
  revalidateOnReconnect: false,
};

export const fullRevalidation: SWRConfiguration = {
  revalidateIfStale: true,
  revalidateOnFocus: true,
  revalidateOnReconnect: true,
};

// Cache keys, named once: the hooks read under them and the refreshes below
// pick the entries to renew by them.
const KEYS = {
  libraryFiles: "load_data_file",
  sentenceSummaries: "fetch_study_log_by_sentence",
  fileSummary: "fetch_study_log_file_summary",
  fileSummaryDailyStack: "fetch_study_log_file_summary_daily_stack",
  totalSummary: "fetch_total_study_log_summary",
  dailySummaries: "fetch_study_log_daily_summaries",
} as const;
const STUDY_LOG_KEYS = new Set<string>([
  KEYS.sentenceSummaries,
  KEYS.fileSummary,
  KEYS.fileSummaryDailyStack,
  KEYS.totalSummary,
  KEYS.dailySummaries,
]);

const isStudyLogKey = (key: unknown) => Array.isArray(key) && STUDY_LOG_KEYS.has(key[0]);
const isLibraryFilesKey = (key: unknown) => Array.isArray(key) && key[0] === KEYS.libraryFiles;

export function useLibraryFiles(options: SWRConfiguration = noRevalidation) {
  const client = useClient();
  return useSWR([KEYS.libraryFiles], () => client.loadLibraryFiles({}), options);
}

export function useStudyLogSentenceSummaries(relativePath: string, options: SWRConfiguration = noRevalidation) {
  const client = useClient();
  return useSWR(
    [KEYS.sentenceSummaries, relativePath],
    (key) => client.fetchStudyLogSentenceSummaries({ filePath: key[1] }),
    options,
  );
}

export function useStudyLogFileSummary(relativePath: string, options: SWRConfiguration = noRevalidation) {
  const client = useClient();
  return useSWR(
    [KEYS.fileSummary, relativePath],
    (key) => client.fetchStudyLogFileSummary({ filePath: key[1] }),
    options,
  );
}

export function useStudyLogFileSummaryDailyStack(
  relativePath: string,
  fromDate: string,
  toDate: string,
  options: SWRConfiguration = noRevalidation,
) {
  const client = useClient();
  return useSWR(
    [KEYS.fileSummaryDailyStack, relativePath, fromDate, toDate],
    (key) => client.fetchStudyLogFileSummaryDailyStack({ filePath: key[1], fromDate: key[2], toDate: key[3] }),
    options,
  );
}

export function useTotalStudyLogSummary(options: SWRConfiguration = noRevalidation) {
  const client = useClient();
  return useSWR([KEYS.totalSummary], () => client.fetchTotalStudyLogSummary({}), options);
}

export function useStudyLogDailySummaries(fromDate: string, toDate: string, options: SWRConfiguration = noRevalidation) {
  const client = useClient();
  // The dates are deliberately not part of the key, so a fetch reads the
  // dates of the latest render.
  const dates = useRef({ fromDate, toDate });
  dates.current = { fromDate, toDate };
  return useSWR(
    [KEYS.dailySummaries],
    () => client.fetchStudyLogDailySummaries({ ...dates.current }),
    options,
  );
}

export function useDiagnose(options: SWRConfiguration = noRevalidation) {
  const client = useClient();
  return useSWR(["diagnose"], () => client.diagnose({}), options);
}

export function useReturnError(options: SWRConfiguration = noRevalidation) {
  const client = useClient();
  return useSWR(["return_error"], () => client.returnError({}), options);
}

// After a new study-log entry every cached summary is out of date. Revalidating
// also forgets the last answers, so a screen shown right after (within the
// deduplication interval) asks again instead of reusing them.
export function useStudyLogChanged() {
  const { mutate } = useSWRConfig();
  return useCallback(() => mutate(isStudyLogKey), [mutate]);
}

// The cached library list belongs to the old folder: its paths are refused by
// the store, so it is dropped (not merely revalidated, as the list is never
// revalidated on showing) together with everything read for its libraries.
export function useLibraryFolderChanged() {
  const { mutate } = useSWRConfig();
  return useCallback(
    () => Promise.all([mutate(isLibraryFilesKey, undefined, { revalidate: true }), mutate(isStudyLogKey)]),
    [mutate],
  );
}
