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

