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

