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

