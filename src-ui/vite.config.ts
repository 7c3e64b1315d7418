/// <reference types="vitest/config" />
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

const pageApi = fileURLToPath(new URL("../src/framework/js/page-api.js", import.meta.url));

export default defineConfig({
  plugins: [react()],
  resolve: {
    alias: { "@webframe/api": pageApi },
  },
  build: {
    // The page is a single chunk, so a module preload polyfill would only be dead code in it.
    modulePreload: { polyfill: false },
  },
  test: {
    environment: "jsdom",
    setupFiles: ["./src/testing/setup.ts"],
    // The clock is faked, so a slow case only means a loaded machine, never a lost answer.
    testTimeout: 30000,
  },
});
