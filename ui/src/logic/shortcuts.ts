export interface KeyPress {
  key: string;
  ctrlKey: boolean;
}

export interface Shortcut {
  test: (key: KeyPress) => boolean;
  action: (key: KeyPress) => void;
}

// The first matching shortcut runs; true tells the caller to suppress the
// key's default action.
export function runShortcuts(shortcuts: Shortcut[], key: KeyPress): boolean {
  const match = shortcuts.find((shortcut) => shortcut.test(key));
  if (!match) return false;
  match.action(key);
  return true;
}

export const isKey = (value: string) => (key: KeyPress) => key.key === value;
