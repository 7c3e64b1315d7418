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

