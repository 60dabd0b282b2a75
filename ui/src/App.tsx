import { CssBaseline, ThemeProvider } from "@mui/material";
import { StrictMode, useState, type ReactNode } from "react";
import {
  createBrowserRouter,
  RouterProvider,
  UNSAFE_ErrorResponseImpl as ErrorResponse,
  useLocation,
  type RouteObject,
} from "react-router-dom";
import { ClientProvider, LogProvider } from "./client/context";
import type { CommandClient } from "./client/types";
import { RouteBoundary } from "./components/ErrorPage";
import { Frame } from "./components/Sidebar";
import { VersionFooter } from "./components/VersionFooter";
import { DiagnosisScreen } from "./screens/DiagnosisScreen";
import { DictationPage } from "./screens/DictationPage";
import { ErrorTestScreen } from "./screens/ErrorTestScreen";
import { HomeScreen } from "./screens/HomeScreen";
import { LibraryListScreen } from "./screens/LibraryListScreen";
import { SettingsScreen } from "./screens/SettingsScreen";
import { StatsScreen } from "./screens/StatsScreen";
import { theme } from "./theme";

// The error page replaces the whole frame, icon column included.
function framed(screen: ReactNode): ReactNode {
  return (
    <RouteBoundary>
      <Frame>{screen}</Frame>
    </RouteBoundary>
  );
}

// The router ignores case and a trailing slash, but each screen has one
// address: "/Stats" or "/stats/" are as unknown as any other path and get the
// router's own not-found display.
function ExactPath({ path, children }: { path: string; children: ReactNode }) {
  const { pathname } = useLocation();
  if (pathname !== path) throw new ErrorResponse(404, "Not Found", new Error(`No route matches URL "${pathname}"`), true);
  return children;
}

const screens: [string, ReactNode][] = [
  ["/", <HomeScreen />],
  ["/local_library", <LibraryListScreen />],
  ["/dictation", <DictationPage />],
  ["/stats", <StatsScreen />],
  ["/config", <SettingsScreen />],
  ["/diagnosis", <DiagnosisScreen />],
  ["/error_test", <ErrorTestScreen />],
];

export const routes: RouteObject[] = screens.map(([path, screen]) => ({
  path,
  element: <ExactPath path={path}>{framed(screen)}</ExactPath>,
}));

export function App({ client }: { client: CommandClient }) {
  const [router] = useState(() => createBrowserRouter(routes));
  return (
    <StrictMode>
      <ThemeProvider theme={theme}>
        <CssBaseline />
        <LogProvider>
          <ClientProvider client={client}>
            <RouterProvider router={router} future={{ v7_startTransition: true }} />
            <VersionFooter />
          </ClientProvider>
        </LogProvider>
      </ThemeProvider>
    </StrictMode>
  );
}
