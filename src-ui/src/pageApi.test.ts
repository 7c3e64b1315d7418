import { describe, expect, it } from "vitest";
import { getCurrentWindow, invoke } from "@webframe/api";
import { installFakeBridge } from "./testing/fakeBridge";

describe("the page-side webframe module", () => {
  it("invokes through the bridge with an empty argument object unless given one", async () => {
    const bridge = installFakeBridge();
    const plain = invoke("get_status");
    const withArgs = invoke<string>("echo", { text: "你好" });
    bridge.calls[0].resolve({ stages: [], done: false, error: null });
    bridge.calls[1].reject("Command echo not found");

    expect(bridge.calls.map(({ cmd, args }) => [cmd, args])).toEqual([["get_status", {}], ["echo", { text: "你好" }]]);
    await expect(plain).resolves.toEqual({ stages: [], done: false, error: null });
    await expect(withArgs).rejects.toBe("Command echo not found");
  });

  it.each(["main", "second"])("gives the window labelled %s from the page metadata, whose close names it", (label) => {
    const bridge = installFakeBridge(label);
    const appWindow = getCurrentWindow();
    void appWindow.close();

    expect(appWindow.label).toBe(label);
    expect(bridge.calls.map(({ cmd, args }) => [cmd, args])).toEqual([["plugin:window|close", { label }]]);
  });

  it("uses the bridge present at call time", () => {
    const before = installFakeBridge();
    const after = installFakeBridge();
    void invoke("start_install");
    expect([before.calls.length, after.calls.length]).toEqual([0, 1]);
  });
});
