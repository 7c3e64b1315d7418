import { useEffect, useRef, useState } from "react";
import { invoke } from "@webframe/api";
import { POLL_INTERVAL_MS, initialStages, type Stage, type StatusReply } from "./steps";

export interface InstallStatus {
  stages: Stage[];
  installing: boolean;
  done: boolean;
  error: string;
  /** Invokes start_install and, once it has answered, polls get_status every 500 ms. */
  start(): void;
}

/** The install as the page knows it: started by `start`, followed by polling the backend. */
export function useInstallStatus(): InstallStatus {
  const [stages, setStages] = useState<Stage[]>(initialStages);
  const [installing, setInstalling] = useState(false);
  const [done, setDone] = useState(false);
  const [error, setError] = useState("");
  const pollTimer = useRef<ReturnType<typeof setInterval> | null>(null);

  function stopPolling() {
    if (pollTimer.current !== null) {
      clearInterval(pollTimer.current);
      pollTimer.current = null;
    }
  }

  useEffect(() => stopPolling, []);

  // Ticks do not wait for each other: every answer is applied when it arrives, even one that
  // comes in after polling has stopped.
  function startPolling(shownAtStart: Stage[]) {
    pollTimer.current = setInterval(() => {
      invoke<StatusReply>("get_status").then(
        (reply) => {
          setStages(reply.stages.length > 0 ? reply.stages : shownAtStart);
          if (reply.done) {
            setDone(true);
            setInstalling(false);
            stopPolling();
          }
          if (reply.error) {
            setError(reply.error);
            setInstalling(false);
            stopPolling();
          }
        },
        () => {},
      );
    }, POLL_INTERVAL_MS);
  }

  function start() {
    const shownAtStart = stages;
    setInstalling(true);
    setError("");
    invoke("start_install").then(
      () => startPolling(shownAtStart),
      (rejection: unknown) => {
        setError(String(rejection));
        setInstalling(false);
      },
    );
  }

  return { stages, installing, done, error, start };
}
