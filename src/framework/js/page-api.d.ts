/** Calls a backend command; the promise settles with the backend's decoded answer or its rejection text. */
export function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;

/** A handle on the window that shows this page. */
export interface PageWindow {
  readonly label: string;
  /** Asks the backend to close this window ("plugin:window|close"). */
  close(): Promise<void>;
}

export function getCurrentWindow(): PageWindow;

/** What the backend's document-start script defines before any page script runs. */
export interface WebframeInternals {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  metadata: {
    currentWindow: { label: string };
    currentWebview: { label: string };
  };
}

declare global {
  interface Window {
    __WEBFRAME_INTERNALS__: WebframeInternals;
  }
}
