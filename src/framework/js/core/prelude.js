// webframe page interface: the bridge to the backend and the global API object.
//
// Runs at document start in the top frame, after the per-view start-up script that put the labels
// of the current window and web view into window.__WEBFRAME_INTERNALS__.metadata. Every call to the
// backend is one JSON message {id, cmd, args, document}, dispatched as a "webframe-message" event
// (its detail the text) on the document, where the backend's own start-up script picks it up. The
// backend answers by calling __WEBFRAME_INTERNALS__.answer(id, ok, payload, document) with the
// payload spliced in as JSON.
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

  // Call ids start at 1 in every document, so every call names its document and every answer names
  // the document it is for: an answer that arrives after a reload leaves the new document's call
  // with the same id alone.
  const documentToken = Array.from(crypto.getRandomValues(new Uint32Array(4)), (n) =>
    n.toString(16).padStart(8, "0"),
  ).join("");

  function postToBackend(text) {
    document.dispatchEvent(new CustomEvent("webframe-message", { detail: text }));
  }

  function invoke(cmd, args = {}) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      try {
        postToBackend(JSON.stringify({ id, cmd, args, document: documentToken }));
      } catch (error) {
        pending.delete(id);
        reject(String(error));
      }
    });
  }

  function answer(id, ok, payload, token) {
    if (token !== documentToken) return;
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

