import { Button, Typography } from "@mui/material";
import type { ReactNode } from "react";
import { ErrorBoundary, type FallbackProps } from "react-error-boundary";
import { Page } from "./layout";

function field(error: unknown, key: "name" | "message" | "stack"): string {
  if (typeof error === "object" && error !== null && key in error) {
    const value = (error as Record<string, unknown>)[key];
    return value === undefined || value === null ? "" : String(value);
  }
  return "";
}

export function ErrorPage({ error, reset }: { error: unknown; reset: () => void }) {
  return (
    <Page title="エラーが発生しました">
      <Typography variant="h2">エラー名: {field(error, "name")}</Typography>
      <Typography variant="h3">詳細</Typography>
      <pre data-testid="error-message">{field(error, "message")}</pre>
      <Typography variant="h3">デバッグ詳細情報</Typography>
      <pre data-testid="error-stack">{field(error, "stack")}</pre>
      <Button variant="outlined" onClick={reset}>
        トップ画面に戻る
      </Button>
    </Page>
  );
}

// Going home by setting the location reloads the page, so every cache and
// screen state starts afresh.
function reloadAtHome() {
  window.location.pathname = "/";
}

function Fallback({ error }: FallbackProps) {
  return <ErrorPage error={error} reset={reloadAtHome} />;
}

export function RouteBoundary({ children }: { children: ReactNode }) {
  return <ErrorBoundary FallbackComponent={Fallback}>{children}</ErrorBoundary>;
}
