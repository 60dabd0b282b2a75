// Shapes of the core's replies after their keys were turned to camelCase.

export interface SentenceInfo {
  id: string | null;
  text: string;
  translation: string;
  audioPath: string | null;
}

export interface Library {
  title: string;
  description: string;
  sentenceInfos: SentenceInfo[];
}

export type FileType = "file" | "zip";

export interface LibraryWithMeta {
  library: Library;
  path: string;
  relativePath: string;
  filetype: FileType | string;
}

export interface LibraryWarning {
  path: string;
  message: string;
}

export interface LoadLibraryFilesResponse {
  libraryWithMetas: LibraryWithMeta[];
  warnings: LibraryWarning[];
}

export interface VoiceInfo {
  id: string;
  name: string;
  gender: "Male" | "Female" | null;
  language: string;
}

export interface SpeechFeatures {
  isSpeaking: boolean;
  pitch: boolean;
  rate: boolean;
  stop: boolean;
  utteranceCallbacks: boolean;
  voice: boolean;
  getVoice: boolean;
  volume: boolean;
}

export interface DiagnoseResponse {
  ttsFeature: SpeechFeatures;
  ttsVoices: VoiceInfo[];
  databasePath: string | null;
  version: string;
  errorMessages: string[];
}

export interface Config {
  libraryRootPath: string;
  voiceId?: string | null;
}

export interface SentenceSummaryRow {
  sentenceId: string;
  isCompleted: number;
  isStudying: number;
  createdAt: number;
}

export interface FileSummaryRow {
  completedSentenceCount: number;
  studyingSentenceCount: number;
}

export interface TotalSummaryRow {
  sentenceCount: number;
  hintCount: number;
  audioCount: number;
  durationMs: number;
  days: number;
}

export interface DailySummaryRow {
  date: string;
  sentenceCount: number;
  completedSentenceCount: number;
  studyingSentenceCount: number;
  hintCount: number;
  audioCount: number;
  durationMs: number;
}

export type DailyStackRow = DailySummaryRow;

export interface InsertStudyLogArgs {
  filePath: string;
  sentenceId: string;
  audioCount: number;
  hintCount: number;
  durationMs: number;
  createdAt: number;
}

type Empty = Record<string, never>;

export interface CommandClient {
  diagnose(args: Empty): Promise<DiagnoseResponse>;
  fetchStudyLogFileSummary(args: { filePath: string }): Promise<FileSummaryRow[]>;
  fetchStudyLogSentenceSummaries(args: { filePath: string }): Promise<SentenceSummaryRow[]>;
  fetchStudyLogDailySummaries(args: { fromDate: string; toDate: string }): Promise<DailySummaryRow[]>;
  fetchTotalStudyLogSummary(args: Empty): Promise<TotalSummaryRow[]>;
  fetchStudyLogFileSummaryDailyStack(args: {
    filePath: string;
    fromDate: string;
    toDate: string;
  }): Promise<DailyStackRow[]>;
  insertStudyLog(args: InsertStudyLogArgs): Promise<null>;
  listVoices(args: Empty): Promise<{ voices: VoiceInfo[] }>;
  loadConfig(args: Empty): Promise<{ config: Config }>;
  loadLibraryFiles(args: Empty): Promise<LoadLibraryFilesResponse>;
  saveConfig(args: { config: Config }): Promise<Record<string, never>>;
  searchInDictionary(args: { text: string }): Promise<null>;
  speak(args: { text: string }): Promise<null>;
  returnError(args: Empty): Promise<unknown>;
  revealLibraryDirectory(args: Empty): Promise<Record<string, never>>;
  play(args: { libraryPath: string; sentenceId: string }): Promise<Record<string, never>>;
  toggleDevtools(): Promise<null>;
}
