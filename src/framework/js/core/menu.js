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

