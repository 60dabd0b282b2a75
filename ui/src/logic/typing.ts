// The typing state of one sentence in the dictation screen.

export interface TypingState {
  input: string;
  audioCount: number;
  hintCount: number;
}

export const initialTyping: TypingState = { input: "", audioCount: 0, hintCount: 0 };

export type Feedback = "normal" | "done" | "wrong";

export function isComplete(text: string, input: string): boolean {
  return input === text;
}

export function isOnTrack(text: string, input: string): boolean {
  return text.startsWith(input);
}

export function feedback(text: string, input: string): Feedback {
  if (isComplete(text, input)) return "done";
  return isOnTrack(text, input) ? "normal" : "wrong";
}

export function typeCharacter(state: TypingState, character: string): TypingState {
  return { ...state, input: state.input + character };
}

export function backspace(state: TypingState): TypingState {
  return { ...state, input: state.input.slice(0, -1) };
}

// The next character of the sentence; the caller checks that the input is on
// track and incomplete.
export function hint(state: TypingState, text: string): TypingState {
  return { ...state, input: state.input + text.charAt(state.input.length), hintCount: state.hintCount + 1 };
}

export function replay(state: TypingState, text: string): TypingState {
  return isComplete(text, state.input) ? state : { ...state, audioCount: state.audioCount + 1 };
}

export type CellKind = "blank" | "space" | "correct" | "wrong" | "wrongSpace";

export interface Cell {
  character: string;
  kind: CellKind;
}

// One cell per sentence character; typed positions show what was typed.
export function cells(text: string, input: string): Cell[] {
  return Array.from({ length: text.length }, (_, i) => {
    const expected = text.charAt(i);
    if (i >= input.length) return expected === " " ? { character: " ", kind: "space" } : { character: "_", kind: "blank" };
    const typed = input.charAt(i);
    if (typed === expected) return { character: typed, kind: "correct" };
    return { character: typed, kind: typed === " " ? "wrongSpace" : "wrong" };
  });
}

// What the dictionary lookup remembers of a selection.
export function trimToLetters(text: string): string {
  return text.replace(/^[^A-Za-z]+/, "").replace(/[^A-Za-z]+$/, "");
}
