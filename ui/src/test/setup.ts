import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";

afterEach(() => cleanup());

// findBy and waitFor give up after one second by default; a screen that renders the whole kit
// while other test files run beside it can take longer than that without being wrong.
configure({ asyncUtilTimeout: 10000 });

// jsdom has no layout engine; the charts only need the observer to exist.
class NoopResizeObserver {
  observe() {}
  unobserve() {}
  disconnect() {}
}
globalThis.ResizeObserver ??= NoopResizeObserver as unknown as typeof ResizeObserver;
