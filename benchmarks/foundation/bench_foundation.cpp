// get_status on seven stages, and the captured run of a trivial child against a bare spawn + wait.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include "commands/install_state.hpp"
#include "platform/platform.hpp"

// Passed to posix_spawn so the child gets this process's environment.
extern char** environ;

namespace {

void BM_GetStatusSevenStages(benchmark::State& bench) {
    // The stage list is built from INSTALL_STEPS, then index 3 is marked running with
    // RUNNING_MESSAGE, so every reply carries a running stage; this needs at least four steps.
    commands::InstallState state;
    *state.stages.lock() = commands::build_stage_list(commands::INSTALL_STEPS);
    (*state.stages.lock())[3].status = commands::StageStatus::running;
    (*state.stages.lock())[3].message = commands::RUNNING_MESSAGE;
    for (auto _ : bench) {
        // Each iteration times get_status and its JSON serialization together.
        auto json = commands::serialize_status_reply(commands::get_status(state));
        benchmark::DoNotOptimize(json);
    }
}
BENCHMARK(BM_GetStatusSevenStages);

void BM_CapturedRunTrivialChild(benchmark::State& bench) {
    // The same arguments as the bare spawn below, so the two differ only by what run_captured adds
    // around starting the child.
    const std::vector<std::string> args{"exit", "0"};
    for (auto _ : bench) {
        auto run = platform::run_captured(PROBE_CHILD, args);
        benchmark::DoNotOptimize(run);
    }
}
// Real time, because most of an iteration is spent waiting for the child, not on this thread's
// CPU.
BENCHMARK(BM_CapturedRunTrivialChild)->UseRealTime();

void BM_BareSpawnAndWait(benchmark::State& bench) {
    // posix_spawn takes char* const argv, so the strings are copied into writable arrays rather
    // than pointing at literals.
    char program[] = PROBE_CHILD, exit_word[] = "exit", zero[] = "0";
    char* argv[] = {program, exit_word, zero, nullptr};
    for (auto _ : bench) {
        pid_t pid = 0;
        // posix_spawn, not posix_spawnp: PROBE_CHILD must be a path, as PATH is not searched.
        posix_spawn(&pid, program, nullptr, nullptr, argv, environ);
        int status = 0;
        waitpid(pid, &status, 0);
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(BM_BareSpawnAndWait)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
