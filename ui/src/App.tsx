import { CssBaseline } from "@mui/material";
import { StrictMode, useState, type ReactNode } from "react";
import { createBrowserRouter, RouterProvider, type RouteObject } from "react-router-dom";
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

// The error page replaces the whole frame, icon column included.
function framed(screen: ReactNode): ReactNode {
  return (
    <RouteBoundary>
      <Frame>{screen}</Frame>
    </RouteBoundary>
  );
}

export const routes: RouteObject[] = [
  { path: "/", element: framed(<HomeScreen />) },
  { path: "/local_library", element: framed(<LibraryListScreen />) },
  { path: "/dictation", element: framed(<DictationPage />) },
  { path: "/stats", element: framed(<StatsScreen />) },
  { path: "/config", element: framed(<SettingsScreen />) },
  { path: "/diagnosis", element: framed(<DiagnosisScreen />) },
  { path: "/error_test", element: framed(<ErrorTestScreen />) },
];

export function App({ client }: { client: CommandClient }) {
  const [router] = useState(() => createBrowserRouter(routes));
  return (
    <StrictMode>
      <CssBaseline />
      <LogProvider>
        <ClientProvider client={client}>
          <RouterProvider router={router} />
          <VersionFooter />
        </ClientProvider>
      </LogProvider>
    </StrictMode>
  );
}
