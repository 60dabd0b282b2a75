import { ThemeProvider } from "@mui/material";
import { render } from "@testing-library/react";
import { createMemoryRouter, RouterProvider } from "react-router-dom";
import { SWRConfig, type SWRConfiguration } from "swr";
import { routes } from "../App";
import { ClientProvider } from "../client/context";
import type { CommandClient, LibraryWithMeta, SentenceInfo } from "../client/types";
import { theme } from "../theme";

// The real route table and theme on a memory history, with a query cache of its own
// so tests never share fetched data. `swr` adds settings of the data-fetching
// library, such as a deduplication interval of 0 to see every request.
export function renderRoute(path: string, client: CommandClient, swr: SWRConfiguration = {}) {
  const router = createMemoryRouter(routes, { initialEntries: [path] });
  const view = render(
    <ThemeProvider theme={theme}>
      <SWRConfig value={{ ...swr, provider: () => new Map() }}>
        <ClientProvider client={client}>
          <RouterProvider router={router} future={{ v7_startTransition: true }} />
        </ClientProvider>
      </SWRConfig>
    </ThemeProvider>,
  );
  return { router, ...view };
}

export function sentence(id: string | null, text: string, audioPath: string | null = null): SentenceInfo {
  return { id, text, translation: `訳:${text}`, audioPath };
}

export function library(path: string, sentences: SentenceInfo[], title = "Library"): LibraryWithMeta {
  return {
    library: { title, description: `${title} description`, sentenceInfos: sentences },
    path,
    relativePath: path.split("/").pop()!,
    filetype: "file",
  };
}
