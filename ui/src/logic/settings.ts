import type { Config } from "../client/types";

// An absent voice and null mean the same: no voice chosen.
export function isConfigChanged(saved: Config | undefined, edited: Config | undefined): boolean {
  if (!saved || !edited) return false;
  return saved.libraryRootPath !== edited.libraryRootPath || (saved.voiceId ?? null) !== (edited.voiceId ?? null);
}

export function voiceLabel(voice: { name: string; language: string; gender: string | null }): string {
  return `${voice.name} (${voice.language} ${voice.gender ? `/ ${voice.gender}` : ""})`;
}
