/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// Dates in the interface come from the local calendar and the progress
// statements count all-time days in local time, while the other days are
// +09:00 dates. Tests run in UTC so both readings are fixed and a test can
// tell them apart (an entry at 16:00 UTC is still "today" locally but already
// the next day at +09:00).
process.env.TZ = "UTC";

export default defineConfig({
  plugins: [react()],
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    // The shell serves a fixed asset table: one script bundle, styles inside it.
    cssCodeSplit: false,
    chunkSizeWarningLimit: 4096,
    rollupOptions: {
      output: { inlineDynamicImports: true },
    },
  },
  test: {
    environment: "jsdom",
    globals: true,
    setupFiles: ["./src/test/setup.ts"],
    restoreMocks: true,
    // Screen tests render the whole kit in jsdom; on a loaded machine one can take several
    // seconds without being wrong.
    testTimeout: 30000,
  },
});
