// Runs the page interface scripts in a bare script context with a stand-in for the web view's
// message handler and document, and checks the messages they post and how answers settle calls.
// Usage: node page_scripts_test.mjs <core.js> <shell.js>
import assert from "node:assert/strict";
import { webcrypto } from "node:crypto";
import { readFileSync } from "node:fs";
import vm from "node:vm";

const [corePath, shellPath] = process.argv.slice(2);

function makePage() {
  const posted = [];
  const clickListeners = [];
  class Element {
    constructor(tag, attributes = {}, parent = null) {
      this.tag = tag;
      this.target = attributes.target ?? "";
      this.href = attributes.href ?? "";
      this.parent = parent;
    }
    closest(tag) {
      for (let node = this; node; node = node.parent) if (node.tag === tag) return node;
      return null;
    }
  }
  class CustomEvent {
    constructor(type, options = {}) {
      this.type = type;
      this.detail = options.detail ?? null;
    }
  }
  const page = {
    Element,
    CustomEvent,
    posted,
    crypto: webcrypto,
    console: { error: () => {} },
    document: {
      addEventListener(type, listener) {
        if (type === "click") clickListeners.push(listener);
      },
      // The backend's start-up script takes every message the page interface dispatches.
      dispatchEvent(event) {
        if (event.type === "webframe-message") posted.push(JSON.parse(event.detail));
        return true;
      },
    },
    click(element) {
      const event = { target: element, defaultPrevented: false, preventDefault() { this.defaultPrevented = true; } };
      for (const listener of clickListeners) listener(event);
      return event.defaultPrevented;
    },
  };
  page.window = page;
  return vm.createContext(page);
}

function load(page, ...files) {
  page.__WEBFRAME_INTERNALS__ = {
    metadata: { currentWindow: { label: "main" }, currentWebview: { label: "main" } },
  };
  for (const file of files) vm.runInContext(readFileSync(file, "utf8"), page, { filename: file });
}

const tests = [];
const test = (name, body) => tests.push({ name, body });

test("invoke posts one JSON message per call with distinct ids", () => {
  const page = makePage();
  load(page, corePath);
  page.__WEBFRAME_INTERNALS__.invoke("get_status");
  page.__WEBFRAME_INTERNALS__.invoke("start_install", { a: [1, 2] });
  assert.equal(page.posted.length, 2);
  assert.deepEqual(
    page.posted.map(({ cmd, args }) => ({ cmd, args })),
    [{ cmd: "get_status", args: {} }, { cmd: "start_install", args: { a: [1, 2] } }],
  );
  assert.notEqual(page.posted[0].id, page.posted[1].id);
});

test("answers settle exactly the call with their id", async () => {
  const page = makePage();
  load(page, corePath);
  const internals = page.__WEBFRAME_INTERNALS__;
  const first = internals.invoke("one");
  const second = internals.invoke("two");
  const [a, b] = page.posted.map((m) => m.id);
  const token = page.posted[0].document;
  internals.answer(b, false, "Command two not found", token);
  internals.answer(a, true, { stages: [], done: false, error: null }, token);
  internals.answer(a, false, "late second answer is ignored", token);
  assert.deepEqual(await first, { stages: [], done: false, error: null });
  await assert.rejects(second, (reason) => reason === "Command two not found");
});

test("each document names itself in its calls and takes only the answers named for it", async () => {
  const earlier = makePage();
  load(earlier, corePath);
  earlier.__WEBFRAME_INTERNALS__.invoke("hold");
  const page = makePage();
  load(page, corePath);
  const internals = page.__WEBFRAME_INTERNALS__;
  const call = internals.invoke("hold");
  const [old, current] = [earlier.posted[0], page.posted[0]];
  assert.equal(old.id, current.id);
  assert.match(current.document, /^[0-9a-f]{32}$/);
  assert.notEqual(old.document, current.document);
  internals.answer(current.id, true, "for the document gone", old.document);
  internals.answer(current.id, true, "without a document");
  internals.answer(current.id, true, "for this document", current.document);
  assert.equal(await call, "for this document");
});

test("the current window's close invokes plugin:window|close with its label", () => {
  const page = makePage();
  load(page, corePath);
  page.__WEBFRAME_INTERNALS__.metadata.currentWindow.label = "main";
  const win = page.__WEBFRAME__.window.getCurrentWindow();
  assert.equal(win.label, "main");
  win.close();
  assert.deepEqual(page.posted.at(-1).cmd, "plugin:window|close");
  assert.deepEqual(page.posted.at(-1).args, { label: "main" });
});

test("the global object has the twelve modules and core.invoke is invoke", () => {
  const page = makePage();
  load(page, corePath);
  const modules = Object.keys(page.__WEBFRAME__).sort();
  assert.deepEqual(modules, [
    "app", "core", "dpi", "event", "image", "menu", "mocks", "path", "tray", "webview",
    "webviewWindow", "window",
  ]);
  page.__WEBFRAME__.core.invoke("plugin:app|version");
  assert.equal(page.posted.at(-1).cmd, "plugin:app|version");
});

test("the shell script adds its module only when the global object exists", () => {
  const bare = makePage();
  load(bare, shellPath);
  assert.equal(bare.__WEBFRAME__, undefined);
  const page = makePage();
  load(page, corePath, shellPath);
  assert.deepEqual(Object.keys(page.__WEBFRAME__.shell).sort(), ["Child", "Command", "EventEmitter", "open"]);
  page.__WEBFRAME__.shell.Command.create("ls", ["-l"]).execute();
  assert.equal(page.posted.at(-1).cmd, "plugin:shell|execute");
  assert.deepEqual(page.posted.at(-1).args.args, ["-l"]);
});

test("clicks on new-window links to web, mail and phone addresses become shell open calls", () => {
  const cases = [
    { target: "_blank", href: "https://example.com/a", opened: true },
    { target: "_blank", href: "http://example.com/", opened: true },
    { target: "_blank", href: "mailto:someone@example.com", opened: true },
    { target: "_blank", href: "tel:+4912345", opened: true },
    { target: "_blank", href: "ftp://example.com/", opened: false },
    { target: "_blank", href: "javascript:alert(1)", opened: false },
    { target: "_self", href: "https://example.com/", opened: false },
    { target: "", href: "https://example.com/", opened: false },
  ];
  for (const { target, href, opened } of cases) {
    const page = makePage();
    load(page, corePath, shellPath);
    const link = new page.Element("a", { target, href });
    const inner = new page.Element("span", {}, link);
    const prevented = page.click(inner);
    assert.equal(prevented, opened, `${target} ${href}`);
    if (opened) assert.deepEqual(page.posted.at(-1), {
      id: page.posted.at(-1).id, cmd: "plugin:shell|open", args: { path: href }, document: page.posted.at(-1).document,
    });
    else assert.equal(page.posted.length, 0, `${target} ${href}`);
  }
});

let failed = 0;
for (const { name, body } of tests) {
  try {
    await body();
    console.log(`ok - ${name}`);
  } catch (error) {
    failed++;
    console.log(`not ok - ${name}\n${error.stack}`);
  }
}
process.exit(failed ? 1 : 0);
