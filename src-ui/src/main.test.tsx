import { act, fireEvent, within } from "@testing-library/react";
import { expect, it } from "vitest";
import { installFakeBridge } from "./testing/fakeBridge";

it("renders the wizard into #root on load, invokes nothing, and closes its own window", async () => {
  const root = document.createElement("div");
  root.id = "root";
  document.body.append(root);
  const bridge = installFakeBridge();

  await act(async () => {
    await import("./main");
  });

  expect(within(root).getByRole("heading", { level: 1 }).textContent).toBe("TrevanholmeStelvane管理器");
  expect(within(root).getByRole("button", { name: "开始安装" })).toBeTruthy();
  expect(bridge.calls).toEqual([]);

  fireEvent.click(within(root).getByRole("button", { name: "✕" }));
  expect(bridge.calls.map(({ cmd, args }) => [cmd, args])).toEqual([["plugin:window|close", { label: "main" }]]);
});
