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
  frame.src = "app://localhost/inner.html";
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

namespace window_test {

// The own pages below hold "__SERVER__", which the test program replaces by the address of the
// test's loopback HTTP server ("http://127.0.0.1:<port>/").

// A cross-origin frame from the loopback server tries every way to the bridge while the top page
// holds a call open; then the top page sends, through the real transport, messages rewritten on
// their way: nested 80,000 deep and with a lone surrogate escaped as JSON.stringify writes it, both
// to be rejected, and with raw lone surrogates, which no page interface call sends.
inline constexpr std::string_view FRAMES_PAGE = R"HTML(<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>frames page</title></head>
<body><script>
(async () => {
  const I = window.__WEBFRAME_INTERNALS__;
  const settle = (p) => p.then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }));
  const results = {};
  const held = settle(I.invoke("hold"));
  const frameReport = new Promise((resolve) => window.addEventListener("message", (event) => resolve(event.data)));
  const frame = document.createElement("iframe");
  frame.src = "__SERVER__frame";
  document.body.appendChild(frame);
  results.frame = await frameReport;
  results.release = await settle(I.invoke("release"));
  results.held = await held;

  const rewriteNext = (from, to) => {
    document.dispatchEvent = function (event) {
      delete document.dispatchEvent;
      return document.dispatchEvent(new CustomEvent(event.type, { detail: event.detail.replace(from, to) }));
    };
  };
  // A call the bridge drops stays open: after a while it is reported so.
  const settleWithin = (p) => Promise.race([settle(p), new Promise((resolve) => setTimeout(resolve, 10000, "open"))]);
  rewriteNext('"args":{}', '"args":' + "[".repeat(80000) + "]".repeat(80000));
  results.deep = await settle(I.invoke("echo", {}));
  results.surrogate = await settle(I.invoke("echo", { text: "\ud800" }));
  rewriteNext('"args":{}', '"args":{"text":"a\ud800b"}');
  results.rawSurrogate = await settleWithin(I.invoke("echo", {}));
  rewriteNext('"cmd":"echo"', '"cmd":"echo\udc00"');
  results.rawSurrogateCommand = await settleWithin(I.invoke("echo", {}));
  results.after = await settle(I.invoke("echo", { n: 2 }));
  await settle(I.invoke("plugin:probe|report", { phase: "frames", results }));
  window.__WEBFRAME__.window.getCurrentWindow().close();
})();
</script></body></html>
)HTML";

// Served by the loopback server inside FRAMES_PAGE.
inline constexpr std::string_view FRAME_PAGE = R"HTML(<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>frame</title></head>
<body><script>
const attempt = (how) => { try { how(); return "sent"; } catch (error) { return "threw"; } };
const message = JSON.stringify({ id: 1, cmd: "release", args: {}, document: "guess" });
// Granted to this frame's own address: it would run if the frame's own document reached the bridge.
const granted = JSON.stringify({ id: 2, cmd: "plugin:probe|report", args: { phase: "frame" }, document: "guess" });
parent.postMessage({
  webkit: typeof window.webkit,
  interface: typeof window.__WEBFRAME_INTERNALS__,
  handler: attempt(() => window.webkit.messageHandlers.webframe.postMessage(["app://localhost/", message])),
  parentDocument: attempt(() => parent.document.dispatchEvent(new CustomEvent("webframe-message", { detail: message }))),
  parentAnswer: attempt(() => parent.__WEBFRAME_INTERNALS__.answer(1, true, "from the frame", "guess")),
  ownDocument: attempt(() => document.dispatchEvent(new CustomEvent("webframe-message", { detail: granted }))),
}, "*");
</script></body></html>
)HTML";

// A call stays open while the page reloads; the reloaded page makes a call with the same id, then
// lets both be answered, the old document's first.
inline constexpr std::string_view RELOAD_PAGE = R"HTML(<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>reload page</title></head>
<body><script>
(async () => {
  const I = window.__WEBFRAME_INTERNALS__;
  const settle = (p) => p.then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }));
  if (performance.getEntriesByType("navigation")[0].type !== "reload") {
    I.invoke("hold", { document: "first" });
    location.reload();
    return;
  }
  const held = settle(I.invoke("hold", { document: "second" }));
  const release = await settle(I.invoke("release"));
  await settle(I.invoke("plugin:probe|report", { phase: "reload", release, held: await held }));
  window.__WEBFRAME__.window.getCurrentWindow().close();
})();
</script></body></html>
)HTML";

// A call whose text goes on past a NUL with another call: neither may be read from it.
inline constexpr std::string_view NUL_PAGE = R"HTML(<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>nul page</title></head>
<body><script>
(async () => {
  const I = window.__WEBFRAME_INTERNALS__;
  const settle = (p) => p.then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }));
  const results = { cut: "unanswered" };
  document.dispatchEvent = function (event) {
    delete document.dispatchEvent;
    return document.dispatchEvent(new CustomEvent(event.type, { detail: event.detail + "\0" + event.detail }));
  };
  I.invoke("plugin:probe|origin", { n: "cut" })
    .then(() => { results.cut = "resolved"; }, () => { results.cut = "rejected"; });
  // The call above is answered on the main thread as it arrives, this one later from a worker: by
  // this answer the call above would have had its own.
  results.escaped = await settle(I.invoke("echo", { text: "a\0b" }));
  await settle(I.invoke("plugin:probe|report", { phase: "nul", results }));
  window.__WEBFRAME__.window.getCurrentWindow().close();
})();
</script></body></html>
)HTML";

// Served by the loopback server as a window's first page: it goes to an own page and calls the
// bridge while it leaves.
inline constexpr std::string_view LEAVING_PAGE = R"HTML(<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>leaving page</title></head>
<body><script>
const I = window.__WEBFRAME_INTERNALS__;
window.addEventListener("pagehide", () => {
  I.invoke("plugin:probe|origin", { from: "leaving" });
  I.invoke("echo", { from: "leaving" });
});
I.invoke("plugin:probe|origin", { from: "remote" }).then(() => {
  location.href = "app://localhost/landing.html";
});
</script></body></html>
)HTML";

// The own page LEAVING_PAGE goes to.
inline constexpr std::string_view LANDING_PAGE = R"HTML(<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>landing page</title></head>
<body><script>
window.__WEBFRAME_INTERNALS__.invoke("plugin:probe|origin", { from: "landing" })
  .then(() => window.__WEBFRAME__.window.getCurrentWindow().close());
</script></body></html>
)HTML";

// A click on its upper half follows a link meant for a new window; a click on its lower half
// opens a window from script and then leaves for another origin. The window is closed from outside
// once every refusal is seen.
inline constexpr std::string_view ESCAPE_PAGE = R"HTML(<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>escape page</title>
<style>html, body { width: 100%; height: 100%; margin: 0; } a, div { display: block; height: 50%; }</style>
</head><body><a href="app://localhost/index.html" target="_blank">new window</a><div>open</div><script>
document.querySelector("div").addEventListener("click", async () => {
  const opened = window.open("__SERVER__popup");
  await window.__WEBFRAME_INTERNALS__.invoke("plugin:probe|report",
                                             { phase: "escape", openReturnedNull: opened === null });
  location.href = "__SERVER__foreign";
});
</script></body></html>
)HTML";

// Served by the loopback server: it must never show in a window whose pages are the program's.
inline constexpr std::string_view FOREIGN_PAGE = R"HTML(<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>foreign page</title></head>
<body><script>
window.__WEBFRAME_INTERNALS__.invoke("plugin:probe|report", { phase: "foreign" });
</script></body></html>
)HTML";

// Reports every mouse button pressed, a right click and every key press; the test presses a key
// after the right click.
inline constexpr std::string_view MENU_PAGE = R"HTML(<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>menu page</title>
<style>html, body { width: 100%; height: 100%; margin: 0; }</style></head>
<body><script>
const report = (results) => window.__WEBFRAME_INTERNALS__.invoke("plugin:probe|report", results);
// Reported from a task of its own, after the engine has dealt with the click it came from.
window.addEventListener("contextmenu", () => setTimeout(() => report({ phase: "contextmenu" })));
window.addEventListener("mousedown", (event) => report({ phase: "button", button: event.button }));
window.addEventListener("keydown", (event) => report({ phase: "key", key: event.key }));
</script></body></html>
)HTML";

}  // namespace window_test
