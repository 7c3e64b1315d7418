  // ---- webview ---------------------------------------------------------------------------------

  class Webview {
    constructor(windowLabel, label) {
      this.window = new Window(windowLabel);
      this.label = label;
    }
    command(name, extra = {}) {
      return plugin("webview", name, { label: this.label, ...extra });
    }
    position() { return this.command("webview_position"); }
    size() { return this.command("webview_size"); }
    close() { return this.command("webview_close"); }
    setFocus() { return this.command("set_webview_focus"); }
    setZoom(value) { return this.command("set_webview_zoom", { value }); }
    toggleDevtools() { return this.command("internal_toggle_devtools"); }
  }

  const webview = {
    Webview,
    getCurrentWebview: () =>
      new Webview(internals.metadata.currentWindow.label, internals.metadata.currentWebview.label),
    getAllWebviews: async () =>
      (await plugin("webview", "get_all_webviews")).map((w) => new Webview(w.windowLabel, w.label)),
  };

