// Page-side interface of webframe, bundled into the page itself.
// The bridge object is looked up on every call rather than captured at import time,
// because the backend's document-start scripts define it before any page script runs
// and tests replace it between cases.

function bridge() {
  return window.__WEBFRAME_INTERNALS__;
}

export function invoke(cmd, args = {}) {
  return bridge().invoke(cmd, args);
}

export function getCurrentWindow() {
  const label = bridge().metadata.currentWindow.label;
  return {
    label,
    close() {
      return invoke("plugin:window|close", { label });
    },
  };
}
