import { useCallback, useEffect, useRef } from "react";
import type { Shortcut } from "../logic/shortcuts";
import { runShortcuts } from "../logic/shortcuts";

// One identity for the life of the component that calls the handler of its latest render, so a
// listener need not be added again, nor a memoised child drawn again, when the handler changes.
export function useLatest<A extends unknown[], R>(handler: (...args: A) => R): (...args: A) => R {
  const current = useRef(handler);
  current.current = handler;
  return useCallback((...args: A) => current.current(...args), []);
}

// While mounted, every key press in the page is offered to the list.
export function useShortcuts(shortcuts: Shortcut[]) {
  const run = useLatest((event: KeyboardEvent) => runShortcuts(shortcuts, event));
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      console.log(event);
      if (run(event)) event.preventDefault();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [run]);
}

// A mouse selection is read and cleared at once, then handed to the lookup.
export function useSelectionLookup(lookup: (text: string) => void) {
  const look = useLatest(lookup);
  useEffect(() => {
    const onMouseUp = () => {
      const selection = window.getSelection();
      if (!selection) return;
      const text = selection.toString();
      selection.removeAllRanges();
      if (text !== "") look(text);
    };
    window.addEventListener("mouseup", onMouseUp);
    return () => window.removeEventListener("mouseup", onMouseUp);
  }, [look]);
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
