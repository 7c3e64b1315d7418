import type { CSSProperties } from "react";
import { invoke, type PageWindow } from "@webframe/api";
import { StageRow } from "./StageRow";
import { STEP_NAMES } from "./steps";
import { useInstallStatus } from "./useInstallStatus";

const rootColumn: CSSProperties = {
  height: "100vh",
  display: "flex",
  flexDirection: "column",
  alignItems: "center",
  padding: "30px 40px 20px",
  background: "linear-gradient(135deg, #0f1117, #1a1d27)",
  overflow: "hidden",
};

const closeButton: CSSProperties = {
  position: "absolute",
  top: 12,
  right: 12,
  width: 28,
  height: 28,
  background: "rgba(255,255,255,0.08)",
  color: "#9ca3af",
  border: "none",
  borderRadius: 6,
  fontSize: 14,
  cursor: "pointer",
  display: "flex",
  alignItems: "center",
  justifyContent: "center",
};

const stepArea: CSSProperties = {
  flex: 1,
  width: "100%",
  maxWidth: 400,
  overflowY: "auto",
  marginBottom: 12,
  paddingRight: 4,
};

const progressTrack: CSSProperties = {
  width: "100%",
  height: 6,
  background: "#374151",
  borderRadius: 3,
  marginBottom: 16,
  overflow: "hidden",
};

// A failing child's error output can run to thousands of characters. The line stays at most four
// lines high and scrolls inside, so the steps and the button keep their places; its line breaks
// are kept and all of it stays selectable, so that it can be read and copied whole.
const errorLine: CSSProperties = {
  fontSize: 12,
  lineHeight: "18px",
  color: "#ef4444",
  margin: "0 0 10px",
  textAlign: "center",
  maxWidth: 400,
  maxHeight: 72,
  overflowY: "auto",
  flexShrink: 0,
  whiteSpace: "pre-wrap",
  overflowWrap: "anywhere",
};

const bigButton: CSSProperties = {
  padding: "10px 48px",
  color: "#fff",
  border: "none",
  borderRadius: 12,
  fontSize: 15,
  fontWeight: 600,
};

function statusLine(done: boolean, installing: boolean): string {
  if (done) return "🎉 安装完成！";
  if (installing) return "正在安装…";
  return "检测环境后可开始安装";
}

export function WizardPage({ appWindow }: { appWindow: PageWindow }) {
  const { stages, installing, done, error, start } = useInstallStatus();

  function launch() {
    invoke("launch_main_program").catch(() => {});
  }

  function close() {
    appWindow.close().catch(() => {});
  }

  const doneCount = stages.filter((stage) => stage.status === "done").length;
  const progressFill: CSSProperties = {
    height: "100%",
    width: `${(doneCount / STEP_NAMES.length) * 100}%`,
    background: done ? "#22c55e" : "#6366f1",
    borderRadius: 3,
    transition: "width 0.5s ease",
  };

  return (
    <div style={rootColumn}>
      <button style={closeButton} onClick={close}>
        ✕
      </button>
      <img src="/logo.png" alt="Trevanholme" style={{ maxWidth: 180, height: "auto", marginBottom: 10 }} />
      <h1 style={{ fontSize: 20, fontWeight: 700, margin: "0 0 4px", color: "#fff" }}>TrevanholmeStelvane管理器</h1>
      <p style={{ fontSize: 13, color: "#9ca3af", margin: "0 0 20px" }}>{statusLine(done, installing)}</p>
      <div style={stepArea}>
        <div style={progressTrack}>
          <div style={progressFill} />
        </div>
        {stages.map((stage) => (
          <StageRow key={stage.index} stage={stage} />
        ))}
      </div>
      {error !== "" && (
        <p style={errorLine}>{error}</p>
      )}
      <div style={{ flexShrink: 0 }}>
        {done ? (
          <button style={{ ...bigButton, background: "#22c55e", cursor: "pointer" }} onClick={launch}>
            🚀 启动 Stelvane
          </button>
        ) : (
          <button
            style={{
              ...bigButton,
              background: installing ? "#374151" : "#4f46e5",
              cursor: installing ? "not-allowed" : "pointer",
              opacity: installing ? 0.6 : 1,
            }}
            disabled={installing}
            onClick={start}
          >
            {installing ? "安装中…" : "开始安装"}
          </button>
        )}
      </div>
    </div>
  );
}
