// Runs the WebView2 backend's message port script in a bare script context with a stand-in for
// the runtime's chrome.webview, in a top document and in a child frame, and checks what it posts.
// Usage: node message_port_test.mjs <message_port.js>
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import vm from "node:vm";

const [scriptPath] = process.argv.slice(2);
const script = readFileSync(scriptPath, "utf8");

// A document in which the script has run: `top` false makes it a child frame's.
function documentWithScript({ top = true, webview = true } = {}) {
  const posted = [];
  const listeners = [];
  const page = {
    document: {
      addEventListener(type, listener) {
        if (type === "webframe-message") listeners.push(listener);
      },
    },
  };
  page.window = page;
  page.top = top ? page : {};
  if (webview) page.chrome = { webview: { postMessage: (text) => posted.push(text) } };
  vm.runInContext(script, vm.createContext(page));
  const dispatch = (detail) => listeners.forEach((listener) => listener({ type: "webframe-message", detail }));
  return { posted, dispatch };
}

// The top document posts each text as it is.
{
  const page = documentWithScript();
  page.dispatch('{"id":1}');
  page.dispatch("中文 😀");
  assert.deepEqual(page.posted, ['{"id":1}', "中文 😀"]);
}

// A child frame runs the script too, and posts nothing.
{
  const frame = documentWithScript({ top: false });
  frame.dispatch('{"id":1}');
  assert.deepEqual(frame.posted, []);
}

// Without chrome.webview nothing fails.
documentWithScript({ webview: false }).dispatch("x");

// Only text goes on.
{
  const page = documentWithScript();
  page.dispatch({ id: 1 });
  page.dispatch(7);
  assert.deepEqual(page.posted, []);
}

// Each lone surrogate becomes U+FFFD; pairs stay.
{
  const page = documentWithScript();
  const cases = [
    ["a\uD800b", "a\uFFFDb"],
    ["a\uDC00b", "a\uFFFDb"],
    ["\uDC00\uD800", "\uFFFD\uFFFD"],
    ["\uD83D\uDE00", "\uD83D\uDE00"],
    ["\uD83D\uDE00\uD800", "\uD83D\uDE00\uFFFD"],
    ["end\uD83D", "end\uFFFD"],
  ];
  for (const [sent] of cases) page.dispatch(sent);
  assert.deepEqual(page.posted, cases.map(([, posted]) => posted));
}

console.log("message port script: all cases passed");
