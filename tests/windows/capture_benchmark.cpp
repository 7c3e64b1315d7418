// The cost of a captured run against a bare CreateProcessW and wait of the same trivial child.
// Not a test: it prints the figures, e.g. through scripts/test-windows --benchmark.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "test_support.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Times one launch of the child with the command line `"<child>" exit 0`, from before that line is
// built until the child has ended and both handles are closed; a failed launch ends the whole
// benchmark with status 1 instead of returning a time.
double bare_run(const std::wstring& child) {
    const auto start = Clock::now();
    std::wstring line = L"\"" + child + L"\" exit 0";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(child.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        std::exit(1);
    }
    WaitForSingleObject(info.hProcess, INFINITE);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Times the same child and items through platform::run_captured, so the span covers whatever that
// call does around the launch; only its overall success is checked.
double captured_run(const std::wstring& child) {
    const auto start = Clock::now();
    const std::vector<std::string> args{"exit", "0"};
    if (!platform::run_captured(child, args)) std::exit(1);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults to 20 rounds when no count is given on the command line.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    const std::wstring child = wintest::probe_child().native();
    bare_run(child);  // warms the file cache
    double bare = 0, captured = 0;
    // Alternating one bare and one captured run per round spreads any drift in machine load over
    // both totals alike.
    for (int i = 0; i < rounds; ++i) {
        bare += bare_run(child);
        captured += captured_run(child);
    }
    std::printf("bare CreateProcessW + wait: %.2f ms per run\n", bare / rounds);
    std::printf("captured run:               %.2f ms per run\n", captured / rounds);
    // Both totals cover the same number of rounds, so the ratio of totals equals the ratio of
    // per-run means; e.g. 40 ms captured against 30 ms bare prints 1.333.
    std::printf("ratio captured / bare:      %.3f\n", captured / bare);
    return 0;
}
