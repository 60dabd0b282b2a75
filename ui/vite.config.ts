/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// Dates in the interface and the progress statements' days follow the local
// calendar. Tests run in UTC so dates are fixed; a test that needs another
// zone (summer time, +09:00) switches to it for its own duration.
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
