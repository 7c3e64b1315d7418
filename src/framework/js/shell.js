// webframe shell plugin page interface: child processes, their events, and opening addresses.
//
// Adds window.__WEBFRAME__.shell when the framework's global interface exists. Every request is a
// "plugin:shell|..." command; whether it may run is the backend's access check to decide.
(function () {
  "use strict";

  const api = window.__WEBFRAME__;
  if (!api || api.shell) return;

  const internals = window.__WEBFRAME_INTERNALS__;
  const invoke = (command, args) => api.core.invoke(`plugin:shell|${command}`, args);

  class EventEmitter {
    constructor() {
      this.listeners = new Map();
    }
    on(name, listener) {
      if (!this.listeners.has(name)) this.listeners.set(name, []);
      this.listeners.get(name).push(listener);
      return this;
    }
    addListener(name, listener) {
      return this.on(name, listener);
    }
    once(name, listener) {
      const wrapper = (...args) => {
        this.off(name, wrapper);
        listener(...args);
      };
      return this.on(name, wrapper);
    }
    off(name, listener) {
      const list = this.listeners.get(name);
      if (list) this.listeners.set(name, list.filter((l) => l !== listener));
      return this;
    }
    removeListener(name, listener) {
      return this.off(name, listener);
    }
    removeAllListeners(name) {
      if (name === undefined) this.listeners.clear();
      else this.listeners.delete(name);
      return this;
    }
    emit(name, ...args) {
      const list = this.listeners.get(name);
      if (!list || list.length === 0) return false;
      for (const listener of [...list]) listener(...args);
      return true;
    }
    listenerCount(name) {
      return (this.listeners.get(name) || []).length;
    }
  }

  class Child {
    constructor(pid) {
      this.pid = pid;
    }
    write(data) {
      const buffer = typeof data === "string" ? data : Array.from(data);
      return invoke("stdin_write", { pid: this.pid, buffer });
    }
    kill() {
      return invoke("kill", { pid: this.pid });
    }
  }

  class Command extends EventEmitter {
    constructor(program, args = [], options = {}) {
      super();
      this.program = program;
      this.args = typeof args === "string" ? [args] : args;
      this.options = options;
      this.stdout = new EventEmitter();
      this.stderr = new EventEmitter();
    }
    static create(program, args, options) {
      return new Command(program, args, options);
    }
    async spawn() {
      const onEvent = internals.registerCallback((message) => {
        switch (message.event) {
          case "Stdout":
            this.stdout.emit("data", message.payload);
            break;
          case "Stderr":
            this.stderr.emit("data", message.payload);
            break;
          case "Error":
            this.emit("error", message.payload);
            break;
          case "Terminated":
            internals.unregisterCallback(onEvent);
            this.emit("close", message.payload);
            break;
        }
      });
      try {
        const pid = await invoke("spawn", {
          program: this.program,
          args: this.args,
          options: this.options,
          onEvent,
        });
        return new Child(pid);
      } catch (error) {
        internals.unregisterCallback(onEvent);
        throw error;
      }
    }
    execute() {
      return invoke("execute", { program: this.program, args: this.args, options: this.options });
    }
  }

  function open(path, openWith) {
    return invoke("open", { path, with: openWith });
  }

  api.shell = { Command, Child, EventEmitter, open };

  // Links meant for a new window go to the system's opener instead of a second web view.
  const OPENABLE = /^(https?:|mailto:|tel:)/i;
  document.addEventListener("click", (event) => {
    const target = event.target instanceof Element ? event.target.closest("a") : null;
    if (!target || target.target !== "_blank" || !OPENABLE.test(target.href)) return;
    event.preventDefault();
    internals.invoke("plugin:shell|open", { path: target.href }).catch((reason) => console.error(reason));
  });
})();
