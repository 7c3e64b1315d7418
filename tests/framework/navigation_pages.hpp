#pragma once
// The window tests' pages that leave, or try to leave, for the address after their "#", and keep
// calling the backend, one call after another, until their window is closed from outside.

#include <string_view>

namespace window_test {

// Shown as an own page: every round answers an "echo" and reports it with the document's address
// and the round's number, which counts on as long as this document shows.
inline constexpr std::string_view NAVIGATE_PAGE = R"HTML(<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>navigate page</title></head>
<body><script>
const I = window.__WEBFRAME_INTERNALS__;
const settle = (p) => p.then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }));
const pause = () => new Promise((resolve) => setTimeout(resolve, 50));
location.href = location.hash.slice(1);
(async () => {
  for (let n = 1; ; n += 1) {
    const echo = await settle(I.invoke("echo", { n }));
    await settle(I.invoke("plugin:probe|report", { phase: "alive", n, href: location.href, echo }));
    await pause();
  }
})();
</script></body></html>
)HTML";

// Shown as an own page and served by the loopback server: every round asks how the bridge judges
// this document ("plugin:probe|origin") and reports the answer. While its load is held, the web
// view's address is the one it was redirected to, not this document's.
inline constexpr std::string_view JUDGED_PAGE = R"HTML(<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>judged page</title></head>
<body><script>
const I = window.__WEBFRAME_INTERNALS__;
const settle = (p) => p.then((value) => ({ ok: true, value }), (value) => ({ ok: false, value }));
const pause = () => new Promise((resolve) => setTimeout(resolve, 50));
location.href = location.hash.slice(1);
(async () => {
  for (let n = 1; ; n += 1) {
    const answer = await settle(I.invoke("plugin:probe|origin", { n }));
    await settle(I.invoke("plugin:probe|report", { phase: "judged", n, answer }));
    await pause();
  }
})();
</script></body></html>
)HTML";

// An own page shown in a frame.
inline constexpr std::string_view INNER_PAGE = R"HTML(<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>inner page</title></head><body><p>inner</p></body></html>
)HTML";

}  // namespace window_test
