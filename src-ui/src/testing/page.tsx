// Helpers that read the wizard page the way a person sees it: texts, colours and opacities.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { vi } from "vitest";
import { getCurrentWindow } from "@webframe/api";
import { WizardPage } from "../WizardPage";
import { STEP_NAMES, type Stage, type StatusReply } from "../steps";
import { installFakeBridge, type Call, type FakeBridge } from "./fakeBridge";

/** jsdom reports inline colours in rgb() form. */
export function rgb(hex: string): string {
  const digits = hex.slice(1);
  const full = digits.length === 3 ? [...digits].map((d) => d + d).join("") : digits;
  const [r, g, b] = [0, 2, 4].map((at) => parseInt(full.slice(at, at + 2), 16));
  return `rgb(${r}, ${g}, ${b})`;
}

export function renderPage(): FakeBridge & { unmount(): void } {
  vi.useFakeTimers();
  const bridge = installFakeBridge();
  const { unmount } = render(<WizardPage appWindow={getCurrentWindow()} />);
  return { ...bridge, unmount };
}

export async function answer(call: Call, value: unknown) {
  await act(async () => call.resolve(value));
}

export async function refuse(call: Call, reason: unknown) {
  await act(async () => call.reject(reason));
}

export async function elapse(ms: number) {
  await act(() => vi.advanceTimersByTimeAsync(ms));
}

export function press(name: string) {
  fireEvent.click(screen.getByRole("button", { name }));
}

/** Presses the start button and lets `start_install` answer. */
export async function startInstall(bridge: FakeBridge) {
  press("开始安装");
  const starts = bridge.callsTo("start_install");
  await answer(starts[starts.length - 1], null);
}

/** Waits for the next poll tick and answers its status call. */
export async function nextStatus(bridge: FakeBridge, reply: StatusReply) {
  const before = bridge.callsTo("get_status").length;
  await elapse(500);
  const polls = bridge.callsTo("get_status");
  if (polls.length !== before + 1) throw new Error(`expected one new status call, saw ${polls.length - before}`);
  await answer(polls[polls.length - 1], reply);
}

/** Stages for the seven steps with the given statuses; a message per status as the backend words it. */
export function stagesWith(statuses: string[], failure = ""): Stage[] {
  const messages: Record<string, string> = { pending: "", running: "执行中…", done: "✓", failed: failure };
  return statuses.map((status, index) => ({
    index,
    name: STEP_NAMES[index] ?? `步骤 ${index}`,
    status,
    message: messages[status] ?? "",
  }));
}

export function statusLine(): HTMLElement {
  return screen.getByText(/检测环境后可开始安装|正在安装…|安装完成/);
}

function stepArea(): HTMLElement {
  return statusLine().nextElementSibling as HTMLElement;
}

export function progressFill(): HTMLElement {
  return stepArea().firstElementChild!.firstElementChild as HTMLElement;
}

export function fillPercent(): number {
  const width = progressFill().style.width;
  if (!width.endsWith("%")) throw new Error(`fill width ${width} is not a percentage`);
  return parseFloat(width);
}

export interface RowView {
  mark: string;
  markColour: string;
  name: string;
  nameColour: string;
  message: string | null;
  opacity: string;
}

export function rowElements(): HTMLElement[] {
  return [...stepArea().children].slice(1) as HTMLElement[];
}

export function rowsShown(): RowView[] {
  return rowElements().map((row) => {
    const [mark, name, message] = [...row.children] as HTMLElement[];
    return {
      mark: mark.textContent ?? "",
      markColour: mark.style.color,
      name: name.textContent ?? "",
      nameColour: name.style.color,
      message: message ? (message.textContent ?? "") : null,
      opacity: row.style.opacity,
    };
  });
}

/** What a row must look like for a status and message. */
export function expectedRow(name: string, status: string, message: string): RowView {
  const marks = new Map<string, [string, string, string]>([
    ["done", ["✅", "#22c55e", "#d1d5db"]],
    ["running", ["⏳", "#6366f1", "#fff"]],
    ["failed", ["❌", "#ef4444", "#ef4444"]],
    ["pending", ["○", "#6b7280", "#d1d5db"]],
  ]);
  const [mark, markColour, nameColour] = marks.get(status) ?? ["○", "#6b7280", "#d1d5db"];
  return {
    mark,
    markColour: rgb(markColour),
    name,
    nameColour: rgb(nameColour),
    message: status === "pending" || message === "" ? null : message,
    opacity: status === "pending" ? "0.4" : "1",
  };
}

export function expectedRows(stages: Stage[]): RowView[] {
  return stages.map((stage) => expectedRow(stage.name, stage.status, stage.message));
}

export function errorLine(): HTMLElement | null {
  const next = stepArea().nextElementSibling as HTMLElement | null;
  return next?.tagName === "P" ? next : null;
}
