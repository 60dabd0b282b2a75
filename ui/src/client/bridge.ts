// The only access to the shell's bridge. The shell injects it before the
// page's scripts run; it resolves with the reply and rejects with either a
// command error {name, message} or a plain text.

interface VelmaroxBridge {
  invoke(cmd: string, args: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    __VELMAROX__?: VelmaroxBridge;
  }
}

export function invoke(cmd: string, args: unknown): Promise<unknown> {
  const bridge = window.__VELMAROX__;
  if (!bridge) return Promise.reject(new Error("bridge to the core is not available"));
  return bridge.invoke(cmd, args);
}

export interface PickFolderOptions {
  multiple: false;
  directory: true;
}

// The shell's own folder picker; its keys are the plugin's and stay as given.
export function pickFolder(options: PickFolderOptions): Promise<string | null> {
  return invoke("plugin:dialog|open", { options }) as Promise<string | null>;
}
