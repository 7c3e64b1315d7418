import { cleanup } from "@testing-library/react";
import { afterEach, vi } from "vitest";

// Unmounting first lets the page cancel its poll timer while the fake clock still owns it.
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  Reflect.deleteProperty(window, "__WEBFRAME_INTERNALS__");
});
