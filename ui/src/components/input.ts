import { useEffect, useRef } from "react";
import type { Shortcut } from "../logic/shortcuts";
import { runShortcuts } from "../logic/shortcuts";

// While mounted, every key press in the page is offered to the list.
export function useShortcuts(shortcuts: Shortcut[]) {
  const current = useRef(shortcuts);
  current.current = shortcuts;
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      console.log(event);
      if (runShortcuts(current.current, event)) event.preventDefault();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);
}

// A mouse selection is read and cleared at once, then handed to the lookup.
export function useSelectionLookup(lookup: (text: string) => void) {
  const current = useRef(lookup);
  current.current = lookup;
  useEffect(() => {
    const onMouseUp = () => {
      const selection = window.getSelection();
      if (!selection) return;
      const text = selection.toString();
      selection.removeAllRanges();
      if (text !== "") current.current(text);
    };
    window.addEventListener("mouseup", onMouseUp);
    return () => window.removeEventListener("mouseup", onMouseUp);
  }, []);
}

// A clicked button would keep the focus, so Enter or Space would press it
// again unseen (an uncounted hint, a replay): the keyboard goes back to the
// page's shortcuts as soon as the click is handled.
export function leavingFocus(action: () => void) {
  return (event: { currentTarget: HTMLElement }) => {
    event.currentTarget.blur();
    action();
  };
}
