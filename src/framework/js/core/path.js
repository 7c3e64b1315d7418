  // ---- path ------------------------------------------------------------------------------------

  const directory = (name) => () => plugin("path", "resolve_directory", { directory: name });
  const path = {
    sep: () => "/",
    delimiter: () => ":",
    appDataDir: directory("appData"),
    appLocalDataDir: directory("appLocalData"),
    appConfigDir: directory("appConfig"),
    appCacheDir: directory("appCache"),
    appLogDir: directory("appLog"),
    homeDir: directory("home"),
    desktopDir: directory("desktop"),
    downloadDir: directory("download"),
    tempDir: directory("temp"),
    resolveResource: (p) => plugin("path", "resolve_directory", { directory: "resource", path: p }),
    resolve: (...paths) => plugin("path", "resolve", { paths }),
    normalize: (p) => plugin("path", "normalize", { path: p }),
    join: (...paths) => plugin("path", "join", { paths }),
    dirname: (p) => plugin("path", "dirname", { path: p }),
    extname: (p) => plugin("path", "extname", { path: p }),
    basename: (p, ext) => plugin("path", "basename", { path: p, ext }),
    isAbsolute: (p) => plugin("path", "is_absolute", { path: p }),
  };

