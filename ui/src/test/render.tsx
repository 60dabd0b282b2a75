import { render } from "@testing-library/react";
import { createMemoryRouter, RouterProvider } from "react-router-dom";
import { SWRConfig } from "swr";
import { routes } from "../App";
import { ClientProvider } from "../client/context";
import type { CommandClient, LibraryWithMeta, SentenceInfo } from "../client/types";

// The real route table on a memory history, with a query cache of its own
// so tests never share fetched data.
export function renderRoute(path: string, client: CommandClient) {
  const router = createMemoryRouter(routes, { initialEntries: [path] });
  const view = render(
    <SWRConfig value={{ provider: () => new Map() }}>
      <ClientProvider client={client}>
        <RouterProvider router={router} />
      </ClientProvider>
    </SWRConfig>,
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
