// A stand-in for the backend's document-start script: every call stays open until the test
// settles it, so a test decides when and in which order answers arrive.

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
  resolve(value: unknown): void;
  reject(reason: unknown): void;
}

export interface FakeBridge {
  calls: Call[];
  callsTo(cmd: string): Call[];
}

export function installFakeBridge(windowLabel = "main"): FakeBridge {
  const calls: Call[] = [];
  window.__WEBFRAME_INTERNALS__ = {
    invoke(cmd, args) {
      return new Promise((resolve, reject) => {
        calls.push({ cmd, args, resolve, reject });
      });
    },
    metadata: {
      currentWindow: { label: windowLabel },
      currentWebview: { label: windowLabel },
    },
  };
  return { calls, callsTo: (cmd) => calls.filter((call) => call.cmd === cmd) };
}
