#pragma once
// The measuring side of the round-trip benchmark: a program on the framework put together like the
// real one (shell plugin, the shared install state, the real command dispatch), with a page of its
// own, a simulated install and two plugins of its own: "bench" with "ping", answered at once on the
// main thread, and "probe" with "report", which prints the page's report as one line
// "REPORT <json>" and then closes the window, ending the process.

namespace roundtrip {

// Shows the page and runs the event loop; `rounds` is the number of measured calls of each kind.
[[noreturn]] void run_bench_app(int rounds);

}  // namespace roundtrip
