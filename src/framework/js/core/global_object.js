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
