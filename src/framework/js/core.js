// webframe page interface: the bridge to the backend and the global API object.
//
// Runs at document start in the top frame, after the per-view start-up script that put the labels
// of the current window and web view into window.__WEBFRAME_INTERNALS__.metadata. Every call to the
// backend is one JSON message {id, cmd, args} on the "webframe" message handler; the backend answers
// by calling __WEBFRAME_INTERNALS__.answer(id, ok, payload) with the payload spliced in as JSON.
(function () {
  "use strict";

  const internals = (window.__WEBFRAME_INTERNALS__ = window.__WEBFRAME_INTERNALS__ || {});
  if (typeof internals.invoke === "function") return;

  internals.metadata = internals.metadata || {
    currentWindow: { label: "main" },
    currentWebview: { label: "main" },
  };

  const pending = new Map();
  const callbacks = new Map();
  let nextId = 1;

  function postToBackend(text) {
    window.webkit.messageHandlers.webframe.postMessage(text);
  }

  function invoke(cmd, args = {}) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      try {
        postToBackend(JSON.stringify({ id, cmd, args }));
      } catch (error) {
        pending.delete(id);
        reject(String(error));
      }
    });
  }

  function answer(id, ok, payload) {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (ok) call.resolve(payload);
    else call.reject(payload);
  }

  // Functions the backend may call later (event listeners, child-process output) are registered
  // under a number that travels with the call instead of the function itself.
  function registerCallback(fn, once = false) {
    const id = nextId++;
    callbacks.set(id, (payload) => {
      if (once) callbacks.delete(id);
      return fn(payload);
    });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, payload) {
    const fn = callbacks.get(id);
    if (fn) fn(payload);
  }

  internals.invoke = invoke;
  internals.answer = answer;
  internals.registerCallback = registerCallback;
  internals.unregisterCallback = unregisterCallback;
  internals.runCallback = runCallback;

  // Every wrapper goes through internals.invoke, so that mocks.mockIPC can stand in for it.
  const call = (cmd, args) => internals.invoke(cmd, args);
  const plugin = (name, command, args) => call(`plugin:${name}|${command}`, args);

  // ---- core ----------------------------------------------------------------------------------

  const core = { invoke: call };

  // ---- dpi -------------------------------------------------------------------------------------

  class LogicalSize {
    constructor(width, height) {
      this.type = "Logical";
      this.width = width;
      this.height = height;
    }
    toPhysical(scaleFactor) {
      return new PhysicalSize(this.width * scaleFactor, this.height * scaleFactor);
    }
  }

  class PhysicalSize {
    constructor(width, height) {
      this.type = "Physical";
      this.width = width;
      this.height = height;
    }
    toLogical(scaleFactor) {
      return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor);
    }
  }

  class LogicalPosition {
    constructor(x, y) {
      this.type = "Logical";
      this.x = x;
      this.y = y;
    }
    toPhysical(scaleFactor) {
      return new PhysicalPosition(this.x * scaleFactor, this.y * scaleFactor);
    }
  }

  class PhysicalPosition {
    constructor(x, y) {
      this.type = "Physical";
      this.x = x;
      this.y = y;
    }
    toLogical(scaleFactor) {
      return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor);
    }
  }

  const dpi = { LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition };

  // ---- app -------------------------------------------------------------------------------------

  const app = {
    getVersion: () => plugin("app", "version"),
    getName: () => plugin("app", "name"),
    getWebframeVersion: () => plugin("app", "webframe_version"),
    getIdentifier: () => plugin("app", "identifier"),
    getBundleType: () => plugin("app", "bundle_type"),
    supportsMultipleWindows: () => plugin("app", "supports_multiple_windows"),
    show: () => plugin("app", "app_show"),
    hide: () => plugin("app", "app_hide"),
    setTheme: (theme) => plugin("app", "set_app_theme", { theme }),
    defaultWindowIcon: () => plugin("app", "default_window_icon"),
    fetchDataStoreIdentifiers: () => plugin("app", "fetch_data_store_identifiers"),
    removeDataStore: (uuid) => plugin("app", "remove_data_store", { uuid }),
  };

  // ---- event -----------------------------------------------------------------------------------

  // `options.target`: the label of the window whose events to hear; none: every window's.
  async function listen(event, handler, options = {}) {
    const target = options.target ?? null;
    const handlerId = registerCallback(handler);
    const eventId = await plugin("event", "listen", { event, target, handler: handlerId });
    return () => {
      unregisterCallback(handlerId);
      return plugin("event", "unlisten", { event, eventId });
    };
  }

  async function once(event, handler, options = {}) {
    const unlisten = await listen(
      event,
      (payload) => {
        unlisten();
        handler(payload);
      },
      options,
    );
    return unlisten;
  }

  const event = {
    listen,
    once,
    emit: (name, payload) => plugin("event", "emit", { event: name, payload }),
    emitTo: (target, name, payload) => plugin("event", "emit_to", { target, event: name, payload }),
  };

  // ---- image -----------------------------------------------------------------------------------

  class Image {
    constructor(handle) {
      this.handle = handle;
    }
    static async new(rgba, width, height) {
      return new Image(await plugin("image", "new", { rgba: Array.from(rgba), width, height }));
    }
    static async fromBytes(bytes) {
      return new Image(await plugin("image", "from_bytes", { bytes: Array.from(bytes) }));
    }
    static async fromPath(path) {
      return new Image(await plugin("image", "from_path", { path }));
    }
    async rgba() {
      return new Uint8Array(await plugin("image", "rgba", { handle: this.handle }));
    }
    size() {
      return plugin("image", "size", { handle: this.handle });
    }
    close() {
      return plugin("resources", "close", { handle: this.handle });
    }
  }

  const image = { Image };

  // ---- menu ------------------------------------------------------------------------------------

  class MenuItemBase {
    constructor(handle, id) {
      this.handle = handle;
      this.id = id;
    }
    text() {
      return plugin("menu", "text", { handle: this.handle });
    }
    setText(text) {
      return plugin("menu", "set_text", { handle: this.handle, text });
    }
    isEnabled() {
      return plugin("menu", "is_enabled", { handle: this.handle });
    }
    setEnabled(enabled) {
      return plugin("menu", "set_enabled", { handle: this.handle, enabled });
    }
    close() {
      return plugin("resources", "close", { handle: this.handle });
    }
  }

  class Menu extends MenuItemBase {
    static async new(options = {}) {
      const { handle, id } = await plugin("menu", "new", { options });
      return new Menu(handle, id);
    }
    static async default() {
      const { handle, id } = await plugin("menu", "create_default");
      return new Menu(handle, id);
    }
    append(items) {
      return plugin("menu", "append", { handle: this.handle, items });
    }
    prepend(items) {
      return plugin("menu", "prepend", { handle: this.handle, items });
    }
    insert(items, position) {
      return plugin("menu", "insert", { handle: this.handle, items, position });
    }
    remove(item) {
      return plugin("menu", "remove", { handle: this.handle, item: item.handle });
    }
    removeAt(position) {
      return plugin("menu", "remove_at", { handle: this.handle, position });
    }
    items() {
      return plugin("menu", "items", { handle: this.handle });
    }
    get(id) {
      return plugin("menu", "get", { handle: this.handle, id });
    }
    popup(at, window) {
      return plugin("menu", "popup", { handle: this.handle, window: window?.label ?? null, at });
    }
    setAsAppMenu() {
      return plugin("menu", "set_as_app_menu", { handle: this.handle });
    }
    setAsWindowMenu(window) {
      return plugin("menu", "set_as_window_menu", { handle: this.handle, window: window?.label ?? null });
    }
  }

  const menu = { Menu, MenuItemBase };

  // ---- mocks -----------------------------------------------------------------------------------

  const realInvoke = invoke;
  const mocks = {
    // Answers every call with `handler(cmd, args)` instead of the backend.
    mockInvoke(handler) {
      internals.invoke = async (cmd, args) => handler(cmd, args);
    },
    // Makes `label` the current window and web view.
    mockCurrentWindow(label) {
      internals.metadata = { currentWindow: { label }, currentWebview: { label } };
    },
    clearMocks() {
      internals.invoke = realInvoke;
    },
  };

  // ---- path ------------------------------------------------------------------------------------

  const directory = (name) => () => plugin("path", "resolve_directory", { directory: name });
  const path = {
    sep: () => "/",
    delimiter: () => ":",
    appDataDir: directory("appData"),
    appLocalDataDir: directory("appLocalData"),
    appConfigDir: directory("appConfig"),
    appCacheDir: directory("appCache"),
    appLogDir: directory("appLog"),
    homeDir: directory("home"),
    desktopDir: directory("desktop"),
    downloadDir: directory("download"),
    tempDir: directory("temp"),
    resolveResource: (p) => plugin("path", "resolve_directory", { directory: "resource", path: p }),
    resolve: (...paths) => plugin("path", "resolve", { paths }),
    normalize: (p) => plugin("path", "normalize", { path: p }),
    join: (...paths) => plugin("path", "join", { paths }),
    dirname: (p) => plugin("path", "dirname", { path: p }),
    extname: (p) => plugin("path", "extname", { path: p }),
    basename: (p, ext) => plugin("path", "basename", { path: p, ext }),
    isAbsolute: (p) => plugin("path", "is_absolute", { path: p }),
  };

  // ---- tray ------------------------------------------------------------------------------------

  class TrayIcon {
    constructor(handle, id) {
      this.handle = handle;
      this.id = id;
    }
    static async new(options = {}) {
      const { handle, id } = await plugin("tray", "new", { options });
      return new TrayIcon(handle, id);
    }
    static async getById(id) {
      const handle = await plugin("tray", "get_by_id", { id });
      return handle === null ? null : new TrayIcon(handle, id);
    }
    static removeById(id) {
      return plugin("tray", "remove_by_id", { id });
    }
    setIcon(icon) {
      return plugin("tray", "set_icon", { handle: this.handle, icon });
    }
    setMenu(menuHandle) {
      return plugin("tray", "set_menu", { handle: this.handle, menu: menuHandle ? menuHandle.handle : null });
    }
    setTooltip(tooltip) {
      return plugin("tray", "set_tooltip", { handle: this.handle, tooltip });
    }
    setTitle(title) {
      return plugin("tray", "set_title", { handle: this.handle, title });
    }
    setVisible(visible) {
      return plugin("tray", "set_visible", { handle: this.handle, visible });
    }
    setTempDirPath(p) {
      return plugin("tray", "set_temp_dir_path", { handle: this.handle, path: p });
    }
    setIconAsTemplate(asTemplate) {
      return plugin("tray", "set_icon_as_template", { handle: this.handle, asTemplate });
    }
    setShowMenuOnLeftClick(onLeft) {
      return plugin("tray", "set_show_menu_on_left_click", { handle: this.handle, onLeft });
    }
    close() {
      return plugin("resources", "close", { handle: this.handle });
    }
  }

  const tray = { TrayIcon };

  // ---- window ----------------------------------------------------------------------------------

  class Window {
    constructor(label) {
      this.label = label;
    }
    command(name, extra = {}) {
      return plugin("window", name, { label: this.label, ...extra });
    }
    listen(name, handler) {
      return listen(name, handler, { target: this.label });
    }
    once(name, handler) {
      return once(name, handler, { target: this.label });
    }
    emit(name, payload) {
      return event.emit(name, payload);
    }
    close() { return this.command("close"); }
    destroy() { return this.command("destroy"); }
    minimize() { return this.command("minimize"); }
    unminimize() { return this.command("unminimize"); }
    maximize() { return this.command("maximize"); }
    unmaximize() { return this.command("unmaximize"); }
    toggleMaximize() { return this.command("toggle_maximize"); }
    show() { return this.command("show"); }
    hide() { return this.command("hide"); }
    center() { return this.command("center"); }
    setFocus() { return this.command("set_focus"); }
    startDragging() { return this.command("start_dragging"); }
    setTitle(value) { return this.command("set_title", { value }); }
    setSize(value) { return this.command("set_size", { value }); }
    setPosition(value) { return this.command("set_position", { value }); }
    setResizable(value) { return this.command("set_resizable", { value }); }
    setDecorations(value) { return this.command("set_decorations", { value }); }
    setAlwaysOnTop(value) { return this.command("set_always_on_top", { value }); }
    setFullscreen(value) { return this.command("set_fullscreen", { value }); }
    title() { return this.command("title"); }
    scaleFactor() { return this.command("scale_factor"); }
    innerPosition() { return this.command("inner_position"); }
    outerPosition() { return this.command("outer_position"); }
    innerSize() { return this.command("inner_size"); }
    outerSize() { return this.command("outer_size"); }
    isFullscreen() { return this.command("is_fullscreen"); }
    isMinimized() { return this.command("is_minimized"); }
    isMaximized() { return this.command("is_maximized"); }
    isFocused() { return this.command("is_focused"); }
    isDecorated() { return this.command("is_decorated"); }
    isResizable() { return this.command("is_resizable"); }
    isMaximizable() { return this.command("is_maximizable"); }
    isMinimizable() { return this.command("is_minimizable"); }
    isClosable() { return this.command("is_closable"); }
    isVisible() { return this.command("is_visible"); }
    isEnabled() { return this.command("is_enabled"); }
    isAlwaysOnTop() { return this.command("is_always_on_top"); }
    theme() { return this.command("theme"); }
  }

  const window_ = {
    Window,
    getCurrentWindow: () => new Window(internals.metadata.currentWindow.label),
    getAllWindows: async () => (await plugin("window", "get_all_windows")).map((label) => new Window(label)),
    currentMonitor: () => plugin("window", "current_monitor"),
    primaryMonitor: () => plugin("window", "primary_monitor"),
    monitorFromPoint: (x, y) => plugin("window", "monitor_from_point", { x, y }),
    availableMonitors: () => plugin("window", "available_monitors"),
    cursorPosition: () => plugin("window", "cursor_position"),
  };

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

  Object.defineProperty(window, "__WEBFRAME__", {
    // Not frozen: the shell plugin's script adds its module as the member "shell".
    value: {
      app,
      core,
      dpi,
      event,
      image,
      menu,
      mocks,
      path,
      tray,
      webview,
      webviewWindow,
      window: window_,
    },
    writable: false,
    configurable: false,
    enumerable: true,
  });
})();
