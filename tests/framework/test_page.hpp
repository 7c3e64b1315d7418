#pragma once
// The window tests' pages. Each runs its calls through the page interface, reports every outcome
// through "plugin:probe|report" and then ends its window.

#include <string_view>

namespace window_test {

// Shown from app://localhost/index.html: the own page.
inline constexpr std::string_view OWN_PAGE = R"HTML(<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>own page</title></head>
<body><script>
// Any script error ends the run with a report instead of leaving the window open.
const reportError = (message) => window.__WEBFRAME_INTERNALS__.invoke(
  "plugin:probe|report", { phase: "error", message: String(message), close_after: true });
window.addEventListener("error", (event) => reportError(event.message));
window.addEventListener("unhandledrejection", (event) => reportError(event.reason));
</script><script>
(async () => {
  const I = window.__WEBFRAME_INTERNALS__;
  const settle = (p) => p.then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }));
  const results = { origin: location.href, metadata: I.metadata };
  results.modules = Object.keys(window.__WEBFRAME__).sort();
  results.echo = await settle(I.invoke("echo", { n: 1, text: "é\"<\/script>" }));
  results.shellOpen = await settle(I.invoke("plugin:shell|open", { path: "https://example.com/" }));
  results.unknown = await settle(I.invoke("no_such_command"));
  results.minimize = await settle(I.invoke("plugin:window|minimize", { label: "main" }));

  // The shell script turns a new-window link into a shell open call; watch what it sends.
  const link = document.createElement("a");
  link.href = "https://example.com/docs";
  link.target = "_blank";
  link.textContent = "docs";
  document.body.appendChild(link);
  const invoke = I.invoke;
  let sent = null;
  I.invoke = (cmd, args) => {
    const answer = invoke(cmd, args);
    sent = { cmd, args, answer: settle(answer) };
    return answer;
  };
  const notPrevented = link.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
  I.invoke = invoke;
  results.link = { prevented: !notPrevented, cmd: sent && sent.cmd, args: sent && sent.args,
                   answer: sent && (await sent.answer) };

  // The page scripts run in the top frame only.
  const frame = document.createElement("iframe");
  frame.srcdoc = "<p>inner</p>";
  await new Promise((resolve) => { frame.onload = resolve; document.body.appendChild(frame); });
  results.frameHasInterface = "__WEBFRAME_INTERNALS__" in frame.contentWindow;

  await settle(I.invoke("plugin:probe|report", { phase: "own", results }));
  window.__WEBFRAME__.window.getCurrentWindow().close();
})();
</script></body></html>
)HTML";

// Served by the test's loopback HTTP server: a remote page.
inline constexpr std::string_view REMOTE_PAGE = R"HTML(<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>remote page</title></head>
<body><script>
// Any script error ends the run with a report instead of leaving the window open.
const reportError = (message) => window.__WEBFRAME_INTERNALS__.invoke(
  "plugin:probe|report", { phase: "error", message: String(message), close_after: true });
window.addEventListener("error", (event) => reportError(event.message));
window.addEventListener("unhandledrejection", (event) => reportError(event.reason));
</script><script>
(async () => {
  const I = window.__WEBFRAME_INTERNALS__;
  const settle = (p) => p.then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }));
  const results = { origin: location.href };
  results.echo = await settle(I.invoke("echo", {}));
  results.close = await settle(I.invoke("plugin:window|close", { label: "main" }));
  await settle(I.invoke("plugin:probe|report", { phase: "remote", results, close_after: true }));
})();
</script></body></html>
)HTML";

}  // namespace window_test
