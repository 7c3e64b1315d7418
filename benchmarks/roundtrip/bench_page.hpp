#pragma once
// The benchmark's own page. After load it starts an install, then times round trips of
// "get_status" (a task on the async runtime) and of "plugin:bench|ping" (answered at once on the
// main thread) in alternating blocks, so that drift on the machine touches both alike, and hands
// every timing to "plugin:probe|report".
//
// performance.now() moves in steps (1 ms in this web view), coarser than one round trip. Each
// timed call therefore starts right on a step of the clock, and after its answer the page spins
// to the next step, counting its turns: the turns a whole step takes tell how long before that
// step the answer came. Timing an await of a value that is no promise shows what the method
// itself adds. Every block is also run once more back to back, untouched by the spinning: its
// total time is the check on the timed calls' mean.

#include <string_view>

namespace roundtrip {

// "__ROUNDS__" is replaced by the number of measured calls of each kind.
inline constexpr std::string_view ROUNDS_MARK = "__ROUNDS__";

inline constexpr std::string_view BENCH_PAGE = R"HTML(<!DOCTYPE html>
<html><head><meta charset="UTF-8"><title>bridge round trip</title></head>
<body><script>
// Any script error ends the run with a report instead of leaving the window open.
const reportError = (message) => window.__WEBFRAME_INTERNALS__.invoke(
  "plugin:probe|report", { phase: "error", message: String(message) });
window.addEventListener("error", (event) => reportError(event.message));
window.addEventListener("unhandledrejection", (event) => reportError(event.reason));
</script><script>
(async () => {
  const ROUNDS = __ROUNDS__;
  const BLOCK = 200;
  const WARM_UP = 200;
  const I = window.__WEBFRAME_INTERNALS__;

  // Spins until performance.now() moves: the new reading and the turns it took.
  const nextStep = () => {
    const from = performance.now();
    let now = from;
    let turns = 0;
    while (now === from) {
      now = performance.now();
      ++turns;
    }
    return { now, turns };
  };

  let step = Infinity;
  for (let i = 0; i < 20; ++i) {
    const { now: from } = nextStep();
    step = Math.min(step, nextStep().now - from);
  }

  const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
  };

  // Every status answer is kept as the list of step marks plus the done flag, to show that the
  // install moved on while it was measured and never finished.
  const answers = new Set();
  let everyAnswerRunning = true;
  let doneSeen = false;
  const look = (reply) => {
    answers.add(JSON.stringify([reply.stages.map((stage) => stage.status), reply.done]));
    everyAnswerRunning &&= reply.stages.some((stage) => stage.status === "running");
    doneSeen ||= reply.done;
  };

  const getStatus = async () => look(await I.invoke("get_status"));
  const ping = async () => { await I.invoke("plugin:bench|ping"); };
  // No call at all: what the timing itself adds.
  const nothing = async () => { await null; };

  // Each call starts on a step of the clock after a whole step spun through; the turns of the
  // last few whole steps give the spinning's pace right where it is used.
  const RECENT = 15;
  const rates = [];
  const timed = async (call, count, into) => {
    const turns = [];
    nextStep();
    for (let i = 0; i < count; ++i) {
      const whole = nextStep();
      await call();
      const after = nextStep();
      turns.push(whole.turns);
      const rate = median(turns.slice(-RECENT)) / step;
      // The clock is read at once after the answer, so the answer came at most one step before
      // the step spun to; a pace thrown off by the machine cannot push it further back.
      into.push(after.now - Math.min(after.turns / rate, step) - whole.now);
    }
    rates.push(median(turns) / step);
  };

  const backToBack = async (call, count) => {
    const start = performance.now();
    for (let i = 0; i < count; ++i) await call();
    return performance.now() - start;
  };

  await I.invoke("start_install");
  await timed(getStatus, WARM_UP, []);
  await timed(ping, WARM_UP, []);

  const status = [], immediate = [], floor = [];
  let statusBackToBack = 0, immediateBackToBack = 0;
  for (let measured = 0; measured < ROUNDS; measured += BLOCK) {
    const count = Math.min(BLOCK, ROUNDS - measured);
    await timed(getStatus, count, status);
    await timed(ping, count, immediate);
    await timed(nothing, count, floor);
    statusBackToBack += await backToBack(getStatus, count);
    immediateBackToBack += await backToBack(ping, count);
  }

  await I.invoke("plugin:probe|report", {
    phase: "measured", step, rates, status, immediate, floor, statusBackToBack, immediateBackToBack,
    statusAnswers: answers.size, everyAnswerRunning, doneSeen,
  });
})();
</script></body></html>
)HTML";

}  // namespace roundtrip
