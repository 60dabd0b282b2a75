import { createContext, useContext, type ReactNode } from "react";
import { StubClient } from "./stubClient";
import type { CommandClient } from "./types";

export const ClientContext = createContext<{ client: CommandClient }>({ client: new StubClient() });

export function ClientProvider({ client, children }: { client: CommandClient; children: ReactNode }) {
  return <ClientContext.Provider value={{ client }}>{children}</ClientContext.Provider>;
}

export function useClient(): CommandClient {
  return useContext(ClientContext).client;
}

export interface LogEntry {
  type: "info" | "error";
  content: unknown;
}

export interface Log {
  info<T>(value: T): T;
  error<T>(value: T): T;
  entries(): LogEntry[];
}

function memoryLog(): Log {
  const list: LogEntry[] = [];
  return {
    info: (value) => {
      list.push({ type: "info", content: value });
      return value;
    },
    error: (value) => {
      list.push({ type: "error", content: value });
      return value;
    },
    entries: () => list,
  };
}

const consoleLog: Log = {
  info: (value) => {
    console.info(value);
    return value;
  },
  error: (value) => {
    console.error(value);
    return value;
  },
  entries: () => [],
};

const LogContext = createContext<Log>(memoryLog());

export function LogProvider({ children }: { children: ReactNode }) {
  return <LogContext.Provider value={consoleLog}>{children}</LogContext.Provider>;
}

export function useLog(): Log {
  return useContext(LogContext);
}
