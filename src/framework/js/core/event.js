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

