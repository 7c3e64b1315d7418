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

