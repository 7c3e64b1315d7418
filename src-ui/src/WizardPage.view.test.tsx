import { screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { STEP_NAMES } from "./steps";
import {
  errorLine,
  expectedRow,
  expectedRows,
  fillPercent,
  nextStatus,
  progressFill,
  renderPage,
  rowElements,
  rgb,
  rowsShown,
  stagesWith,
  startInstall,
  statusLine,
} from "./testing/page";

describe("the first view", () => {
  it("shows the seven steps pending, an empty bar and the start button, and calls nothing", () => {
    const bridge = renderPage();

    expect(rowsShown()).toEqual(STEP_NAMES.map((name) => expectedRow(name, "pending", "")));
    expect(progressFill().style.width).toBe("0%");
    expect(progressFill().style.background).toBe(rgb("#6366f1"));
    expect(statusLine().textContent).toBe("检测环境后可开始安装");
    expect(errorLine()).toBeNull();
    const start = screen.getByRole("button", { name: "开始安装" }) as HTMLButtonElement;
    expect(start.disabled).toBe(false);
    expect(start.style.background).toBe(rgb("#4f46e5"));
    expect(start.style.cursor).toBe("pointer");
    expect(start.style.opacity).toBe("1");
    expect(bridge.calls).toEqual([]);
  });

  it("draws the logo, heading, close button and layout with their sizes and colours", () => {
    renderPage();
    const logo = screen.getByRole("img") as HTMLImageElement;
    const heading = screen.getByRole("heading", { level: 1 });
    const close = screen.getByRole("button", { name: "✕" });
    const root = heading.parentElement!;
    const stepArea = statusLine().nextElementSibling as HTMLElement;
    const track = progressFill().parentElement!;

    expect(logo.getAttribute("src")).toBe("/logo.png");
    expect(logo.alt).toBe("Trevanholme");
    expect(heading.textContent).toBe("TrevanholmeStelvane管理器");
    const cases: [HTMLElement, Record<string, string>][] = [
      [root, { height: "100vh", display: "flex", flexDirection: "column", alignItems: "center",
               padding: "30px 40px 20px", overflow: "hidden" }],
      [close, { position: "absolute", top: "12px", right: "12px", width: "28px", height: "28px",
                background: "rgba(255, 255, 255, 0.08)", color: rgb("#9ca3af"), borderRadius: "6px", fontSize: "14px", cursor: "pointer",
                alignItems: "center", justifyContent: "center" }],
      [logo, { maxWidth: "180px", height: "auto", marginBottom: "10px" }],
      [heading, { fontSize: "20px", fontWeight: "700", marginTop: "0px", marginLeft: "0px", marginRight: "0px",
                  marginBottom: "4px", color: rgb("#fff") }],
      [statusLine(), { fontSize: "13px", color: rgb("#9ca3af"), marginTop: "0px", marginLeft: "0px",
                        marginRight: "0px", marginBottom: "20px" }],
      [stepArea, { flex: "1 1 0%", width: "100%", maxWidth: "400px", overflowY: "auto",
                   marginBottom: "12px", paddingRight: "4px" }],
      [track, { width: "100%", height: "6px", background: rgb("#374151"), borderRadius: "3px",
                marginBottom: "16px", overflow: "hidden" }],
      [progressFill(), { height: "100%", borderRadius: "3px", transition: "width 0.5s ease" }],
    ];
    for (const [element, style] of cases) {
      for (const [property, value] of Object.entries(style)) {
        expect([element.tagName, property, element.style.getPropertyValue(kebab(property))])
          .toEqual([element.tagName, property, value]);
      }
    }
    expect(root.getAttribute("style")).toContain("linear-gradient(135deg, #0f1117, #1a1d27)");
  });
});

function kebab(property: string): string {
  return property.replace(/[A-Z]/g, (letter) => `-${letter.toLowerCase()}`);
}

describe("rows", () => {
  it("show a running step with its message while the others stay pending", async () => {
    const bridge = renderPage();
    await startInstall(bridge);
    const running = stagesWith(["running", "pending", "pending", "pending", "pending", "pending", "pending"]);
    await nextStatus(bridge, { stages: running, done: false, error: null });

    expect(rowsShown()).toEqual(expectedRows(running));
    expect(rowsShown()[0]).toMatchObject({ mark: "⏳", nameColour: rgb("#fff"), message: "执行中…" });
    const message = screen.getByText("执行中…");
    expect(message.style.color).toBe(rgb("#6b7280"));
    expect(message.style.fontSize).toBe("11px");
  });

  it.each([
    ["pending", "稍后"],
    ["pending", ""],
    ["done", "✓"],
    ["failed", "写入失败: 拒绝访问"],
    ["queued", "排队中"],
    ["running", ""],
  ])("with status %s and message %j look as their status says", async (status, message) => {
    const bridge = renderPage();
    await startInstall(bridge);
    const stages = stagesWith(["done", "running", "pending", "pending", "pending", "pending", "pending"]);
    stages[1] = { ...stages[1], status, message };
    await nextStatus(bridge, { stages, done: false, error: null });

    expect(rowsShown()[1]).toEqual(expectedRow(STEP_NAMES[1], status, message));
    expect(rowsShown()[0]).toEqual(expectedRow(STEP_NAMES[0], "done", "✓"));
  });

  it("keep their elements across answers, matched by step index", async () => {
    const bridge = renderPage();
    await startInstall(bridge);
    const first = stagesWith(["running", "pending", "pending", "pending", "pending", "pending", "pending"]);
    await nextStatus(bridge, { stages: first, done: false, error: null });
    const rowOfStep2 = rowElements()[2];

    const second = [...first].reverse();
    second[4] = { index: 2, name: "重新设置环境变量", status: "running", message: "执行中…" };
    await nextStatus(bridge, { stages: second, done: false, error: null });

    expect(rowsShown()).toEqual(expectedRows(second));
    expect(rowElements()[4]).toBe(rowOfStep2);
  });
});

describe("the progress bar", () => {
  it.each([
    ["three of seven", ["done", "done", "done", "failed", "pending", "pending", "pending"], (3 / 7) * 100],
    ["all seven", ["done", "done", "done", "done", "done", "done", "done"], 100],
    ["three stages, all done", ["done", "done", "done"], (3 / 7) * 100],
    ["nine stages, five done", ["done", "done", "done", "done", "done", "running", "pending", "pending", "pending"],
      (5 / 7) * 100],
  ])("fills by done steps over seven: %s", async (_, statuses, percent) => {
    const bridge = renderPage();
    await startInstall(bridge);
    await nextStatus(bridge, { stages: stagesWith(statuses), done: false, error: null });

    expect(rowsShown()).toHaveLength(statuses.length);
    expect(fillPercent()).toBeCloseTo(percent, 6);
    expect(progressFill().style.background).toBe(rgb("#6366f1"));
  });
});

describe("an error", () => {
  it("is not shown while empty", async () => {
    const bridge = renderPage();
    await startInstall(bridge);
    await nextStatus(bridge, { stages: stagesWith(["running"]), done: false, error: "" });
    expect(errorLine()).toBeNull();
    expect(statusLine().textContent).toBe("正在安装…");
  });

  it("is shown in red, centred, at most 400 wide", async () => {
    const bridge = renderPage();
    await startInstall(bridge);
    await nextStatus(bridge, { stages: stagesWith(["failed"], "内存不足"), done: false, error: "内存不足" });
    const line = errorLine()!;
    expect(line.textContent).toBe("内存不足");
    const { color, fontSize, marginTop, marginRight, marginBottom, marginLeft, textAlign, maxWidth } = line.style;
    expect({ color, fontSize, marginTop, marginRight, marginBottom, marginLeft, textAlign, maxWidth }).toEqual({
      color: rgb("#ef4444"), fontSize: "12px", marginTop: "0px", marginRight: "0px", marginBottom: "10px",
      marginLeft: "0px", textAlign: "center", maxWidth: "400px",
    });
  });

  it("of 90 lines stays whole in a box four lines high that scrolls, and leaves the steps and the button be", async () => {
    const stderr = Array.from({ length: 90 }, (_, n) => `npm ERR! gyp ERR! stack line ${n + 1} C:\\Users\\张三\\node_modules`)
      .join("\n");
    const failure = `安装 Stelvane 失败: ${stderr}`;
    const bridge = renderPage();
    await startInstall(bridge);
    const stages = stagesWith(["done", "done", "done", "done", "failed", "pending", "pending"], failure);
    await nextStatus(bridge, { stages, done: false, error: failure });

    const line = errorLine()!;
    expect(line.textContent).toBe(failure);
    const { maxHeight, lineHeight, overflowY, flexShrink, whiteSpace } = line.style;
    expect({ maxHeight, lineHeight, overflowY, flexShrink, whiteSpace }).toEqual({
      maxHeight: "72px", lineHeight: "18px", overflowY: "auto", flexShrink: "0", whiteSpace: "pre-wrap",
    });
    expect(line.style.getPropertyValue("overflow-wrap")).toBe("anywhere");
    const stepArea = statusLine().nextElementSibling as HTMLElement;
    expect([stepArea.style.flex, stepArea.style.overflowY]).toEqual(["1 1 0%", "auto"]);
    expect(rowsShown()).toEqual(expectedRows(stages));
    const rowMessage = rowElements()[4].children[2] as HTMLElement;
    expect(rowMessage.textContent).toBe(failure);
    const { maxWidth, overflow, textOverflow } = rowMessage.style;
    expect([maxWidth, overflow, textOverflow, rowMessage.style.whiteSpace]).toEqual(["50%", "hidden", "ellipsis", "nowrap"]);
    const start = screen.getByRole("button", { name: "开始安装" }) as HTMLButtonElement;
    expect([start.disabled, start.parentElement!.style.flexShrink]).toEqual([false, "0"]);
    expect(line.nextElementSibling).toBe(start.parentElement);
  });
});
