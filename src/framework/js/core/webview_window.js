  // ---- webviewWindow ---------------------------------------------------------------------------

  class WebviewWindow extends Window {
    constructor(label) {
      super(label);
      this.webview = new Webview(label, label);
    }
    setZoom(value) {
      return this.webview.setZoom(value);
    }
  }

  const webviewWindow = {
    WebviewWindow,
    getCurrentWebviewWindow: () => new WebviewWindow(internals.metadata.currentWebview.label),
    getAllWebviewWindows: async () =>
      (await plugin("window", "get_all_windows")).map((label) => new WebviewWindow(label)),
  };

