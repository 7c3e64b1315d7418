import { screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { STEP_NAMES } from "./steps";
import {
  answer,
  elapse,
  errorLine,
  expectedRow,
  expectedRows,
  fillPercent,
  nextStatus,
  press,
  progressFill,
  refuse,
  renderPage,
  rgb,
  rowsShown,
  stagesWith,
  startInstall,
  statusLine,
} from "./testing/page";
import type { FakeBridge } from "./testing/fakeBridge";

const FAILURE = "npm 镜像配置失败: 拒绝访问";
const failedAtStep3 = stagesWith(["done", "done", "done", "failed", "pending", "pending", "pending"], FAILURE);
const allDone = stagesWith(["done", "done", "done", "done", "done", "done", "done"]);
const runningStep0 = stagesWith(["running", "pending", "pending", "pending", "pending", "pending", "pending"]);
const runningStep1 = stagesWith(["done", "running", "pending", "pending", "pending", "pending", "pending"]);

function startButton(): HTMLButtonElement {
  return screen.getByRole("button", { name: /开始安装|安装中…/ }) as HTMLButtonElement;
}

function screenState() {
  return {
    rows: rowsShown(),
    fill: progressFill().style.width,
    status: statusLine().textContent,
    error: errorLine()?.textContent ?? null,
    buttons: screen.getAllByRole("button").map((button) => button.textContent),
  };
}

async function failAtStep3(bridge: FakeBridge) {
  await startInstall(bridge);
  await nextStatus(bridge, { stages: failedAtStep3, done: false, error: FAILURE });
}

describe("starting", () => {
  it("shows Installing at once and polls only from 500 ms after start_install answered", async () => {
    const bridge = renderPage();
    press("开始安装");

    expect(bridge.calls.map(({ cmd, args }) => [cmd, args])).toEqual([["start_install", {}]]);
    expect(statusLine().textContent).toBe("正在安装…");
    const button = startButton();
    expect([button.textContent, button.disabled]).toEqual(["安装中…", true]);
    expect([button.style.background, button.style.cursor, button.style.opacity])
      .toEqual([rgb("#374151"), "not-allowed", "0.6"]);
    await elapse(2000);
    expect(bridge.callsTo("get_status")).toHaveLength(0);

    await answer(bridge.calls[0], null);
    await elapse(499);
    expect(bridge.callsTo("get_status")).toHaveLength(0);
    await elapse(1);
    expect(bridge.callsTo("get_status").map((call) => call.args)).toEqual([{}]);
    await elapse(1000);
    expect(bridge.callsTo("get_status")).toHaveLength(3);
  });

  it("shows a rejection of start_install as the error and starts no polling", async () => {
    const bridge = renderPage();
    press("开始安装");
    await refuse(bridge.calls[0], "安装已在进行");

    expect(errorLine()?.textContent).toBe("安装已在进行");
    expect(statusLine().textContent).toBe("检测环境后可开始安装");
    expect([startButton().textContent, startButton().disabled]).toEqual(["开始安装", false]);
    await elapse(5000);
    expect(bridge.calls.map((call) => call.cmd)).toEqual(["start_install"]);
  });
});

describe("a failure at step 3", () => {
  it("marks the steps, fills 3/7, shows the error and enables the start button", async () => {
    const bridge = renderPage();
    await failAtStep3(bridge);

    expect(rowsShown()).toEqual(expectedRows(failedAtStep3));
    expect(rowsShown()[3]).toEqual(expectedRow(STEP_NAMES[3], "failed", FAILURE));
    expect(rowsShown().slice(4).map((row) => row.opacity)).toEqual(["0.4", "0.4", "0.4"]);
    expect(fillPercent()).toBeCloseTo(42.857142857, 6);
    expect(progressFill().style.background).toBe(rgb("#6366f1"));
    expect(errorLine()?.textContent).toBe(FAILURE);
    expect(statusLine().textContent).toBe("检测环境后可开始安装");
    expect([startButton().textContent, startButton().disabled]).toEqual(["开始安装", false]);
    expect([startButton().style.background, startButton().style.cursor]).toEqual([rgb("#4f46e5"), "pointer"]);
    await elapse(5000);
    expect(bridge.callsTo("get_status")).toHaveLength(1);
  });

  it("a restart clears the error at once and keeps the old marks until the first answer", async () => {
    const bridge = renderPage();
    await failAtStep3(bridge);
    press("开始安装");

    expect(errorLine()).toBeNull();
    expect(statusLine().textContent).toBe("正在安装…");
    expect(rowsShown()).toEqual(expectedRows(failedAtStep3));
    await answer(bridge.callsTo("start_install")[1], null);
    await elapse(499);
    expect(rowsShown()).toEqual(expectedRows(failedAtStep3));

    await nextStatus(bridge, { stages: runningStep0, done: false, error: null });
    expect(rowsShown()).toEqual(expectedRows(runningStep0));
    expect(fillPercent()).toBe(0);
  });
});

describe("status answers", () => {
  it("three rejected status calls change nothing and polling goes on", async () => {
    const bridge = renderPage();
    await startInstall(bridge);
    await nextStatus(bridge, { stages: runningStep1, done: false, error: null });
    const before = screenState();

    for (let attempt = 0; attempt < 3; attempt += 1) {
      await elapse(500);
      const polls = bridge.callsTo("get_status");
      await refuse(polls[polls.length - 1], "状态不可用");
      expect(screenState()).toEqual(before);
    }
    await elapse(500);
    expect(bridge.callsTo("get_status")).toHaveLength(5);
  });

  it("an empty stage list shows the list that was shown when the start button was pressed", async () => {
    const bridge = renderPage();
    await failAtStep3(bridge);
    await startInstall(bridge);
    await nextStatus(bridge, { stages: runningStep0, done: false, error: null });

    await nextStatus(bridge, { stages: [], done: false, error: null });

    expect(rowsShown()).toEqual(expectedRows(failedAtStep3));
    expect(statusLine().textContent).toBe("正在安装…");
  });

  it("an empty stage list before any answer keeps the seven pending steps", async () => {
    const bridge = renderPage();
    await startInstall(bridge);
    await nextStatus(bridge, { stages: [], done: false, error: null });
    expect(rowsShown()).toEqual(STEP_NAMES.map((name) => expectedRow(name, "pending", "")));
  });

  it("done with error null finishes: green full bar, launch button only, no error line, no more polls", async () => {
    const bridge = renderPage();
    await startInstall(bridge);
    await nextStatus(bridge, { stages: allDone, done: true, error: null });

    expect(rowsShown()).toEqual(expectedRows(allDone));
    expect(fillPercent()).toBe(100);
    expect(progressFill().style.background).toBe(rgb("#22c55e"));
    expect(statusLine().textContent).toBe("🎉 安装完成！");
    expect(errorLine()).toBeNull();
    expect(screen.getAllByRole("button").map((button) => button.textContent)).toEqual(["✕", "🚀 启动 Stelvane"]);
    const launch = screen.getByRole("button", { name: "🚀 启动 Stelvane" });
    expect([launch.style.background, launch.style.color, launch.style.padding, launch.style.borderRadius,
            launch.style.fontSize, launch.style.fontWeight, launch.style.cursor])
      .toEqual([rgb("#22c55e"), rgb("#fff"), "10px 48px", "12px", "15px", "600", "pointer"]);
    await elapse(5000);
    expect(bridge.callsTo("get_status")).toHaveLength(1);
    expect([localStorage.length, sessionStorage.length, document.cookie]).toEqual([0, 0, ""]);
  });

  it("done and an error in one answer set both", async () => {
    const bridge = renderPage();
    await startInstall(bridge);
    await nextStatus(bridge, { stages: allDone, done: true, error: "部分失败" });
    expect(statusLine().textContent).toBe("🎉 安装完成！");
    expect(errorLine()?.textContent).toBe("部分失败");
    await elapse(5000);
    expect(bridge.callsTo("get_status")).toHaveLength(1);
  });

  it("overlapping answers are applied in arrival order, also after polling stopped", async () => {
    const bridge = renderPage();
    await startInstall(bridge);
    await elapse(1000);
    const [first, second] = bridge.callsTo("get_status");

    await answer(second, { stages: runningStep1, done: false, error: null });
    await answer(first, { stages: runningStep0, done: false, error: null });
    expect(rowsShown()).toEqual(expectedRows(runningStep0));

    await elapse(1000);
    const [, , third, fourth] = bridge.callsTo("get_status");
    await answer(fourth, { stages: failedAtStep3, done: false, error: FAILURE });
    await answer(third, { stages: runningStep1, done: false, error: null });

    expect(rowsShown()).toEqual(expectedRows(runningStep1));
    expect(errorLine()?.textContent).toBe(FAILURE);
    expect(startButton().disabled).toBe(false);
    await elapse(5000);
    expect(bridge.callsTo("get_status")).toHaveLength(4);
  });

  it("stop when the page is taken away", async () => {
    const page = renderPage();
    await startInstall(page);
    await elapse(500);
    page.unmount();
    await elapse(5000);
    expect(page.callsTo("get_status")).toHaveLength(1);
  });
});

describe("the window buttons", () => {
  it.each([
    ["Ready", async (_: FakeBridge) => {}],
    ["Installing", async (bridge: FakeBridge) => { await startInstall(bridge); await elapse(500); }],
    ["Failed", failAtStep3],
  ])("the close button in %s asks to close the window main and changes nothing", async (_, reach) => {
    const bridge = renderPage();
    await reach(bridge);
    const before = screenState();
    const callsBefore = bridge.calls.length;

    press("✕");

    expect(bridge.calls.slice(callsBefore).map(({ cmd, args }) => [cmd, args]))
      .toEqual([["plugin:window|close", { label: "main" }]]);
    await refuse(bridge.calls[callsBefore], "Command plugin:window|close not allowed by ACL");
    expect(screenState()).toEqual(before);
  });

  it("the launch button invokes launch_main_program, ignores a rejection and can be pressed again", async () => {
    const bridge = renderPage();
    await startInstall(bridge);
    await nextStatus(bridge, { stages: allDone, done: true, error: null });
    const finished = screenState();

    const callsBefore = bridge.calls.length;
    press("🚀 启动 Stelvane");
    expect(bridge.calls.slice(callsBefore).map(({ cmd, args }) => [cmd, args])).toEqual([["launch_main_program", {}]]);
    await refuse(bridge.calls[callsBefore], "启动失败");

    expect(screenState()).toEqual(finished);
    press("🚀 启动 Stelvane");
    expect(bridge.callsTo("launch_main_program")).toHaveLength(2);
  });
});
