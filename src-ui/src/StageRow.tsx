import type { CSSProperties } from "react";
import type { Stage } from "./steps";

interface Mark {
  symbol: string;
  colour: string;
}

// A status this page does not know gets the pending mark, but not the pending opacity.
function markOf(status: string): Mark {
  switch (status) {
    case "done":
      return { symbol: "✅", colour: "#22c55e" };
    case "running":
      return { symbol: "⏳", colour: "#6366f1" };
    case "failed":
      return { symbol: "❌", colour: "#ef4444" };
    default:
      return { symbol: "○", colour: "#6b7280" };
  }
}

function nameColour(status: string): string {
  if (status === "failed") return "#ef4444";
  if (status === "running") return "#fff";
  return "#d1d5db";
}

// A failure text can be thousands of characters long (a child's whole error output): in the row
// it stays one line, cut off at half the width, so that the step's name keeps its place; the
// error line below the steps shows all of it.
const message: CSSProperties = {
  fontSize: 11,
  color: "#6b7280",
  maxWidth: "50%",
  overflow: "hidden",
  textOverflow: "ellipsis",
  whiteSpace: "nowrap",
};

export function StageRow({ stage }: { stage: Stage }) {
  const pending = stage.status === "pending";
  const mark = markOf(stage.status);
  const row: CSSProperties = {
    display: "flex",
    alignItems: "center",
    gap: 10,
    padding: "6px 0",
    opacity: pending ? 0.4 : 1,
    transition: "opacity 0.3s",
  };
  return (
    <div style={row}>
      <span style={{ fontSize: 14, width: 22, textAlign: "center", color: mark.colour }}>{mark.symbol}</span>
      <span style={{ flex: 1, fontSize: 13, color: nameColour(stage.status) }}>{stage.name}</span>
      {stage.message !== "" && !pending && <span style={message}>{stage.message}</span>}
    </div>
  );
}
