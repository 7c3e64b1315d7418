// Writing the desktop manager and its icon straight from the executable, against `cp` of the
// same bytes on the same disk; and what the write costs in resident memory.
//
// The placeholder desktop manager is much smaller than the real one, so a block of the real
// one's size, laid into the executable's read-only data the same way, stands in for it too.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "payload/payload.hpp"
#include "platform/platform.hpp"

// A block of the real desktop manager's size (FULL_LAUNCHER_BYTES below), of non-zero bytes so
// that it is stored in the file and paged in from it like the payload.
asm(".section .rodata\n"
    ".balign 4096\n"
    "bench_full_size_launcher:\n"
    ".fill 18472960, 1, 0xa5\n"
    ".previous\n");
extern "C" const std::byte bench_full_size_launcher[];

namespace {

namespace fs = std::filesystem;

constexpr std::size_t FULL_LAUNCHER_BYTES = 18472960;

std::span<const std::byte> full_size_launcher() {
    return {bench_full_size_launcher, FULL_LAUNCHER_BYTES};
}

fs::path scratch_dir() {
    static const fs::path dir = [] {
        fs::path d = platform::own_program_dir() / "bench_payload_write.scratch";
        fs::remove_all(d);
        fs::create_directories(d / "from_exe");
        fs::create_directories(d / "source");
        fs::create_directories(d / "by_cp");
        return d;
    }();
    return dir;
}

void write_or_abort(const fs::path& path, std::span<const std::byte> data) {
    if (!platform::write_file(path, data)) std::abort();
}

std::span<const std::byte> launcher_for(std::int64_t full_size) {
    return full_size ? full_size_launcher() : payload::launcher_exe_data();
}

void BM_WriteFromExecutable(benchmark::State& state) {
    const auto launcher = launcher_for(state.range(0));
    const fs::path dir = scratch_dir() / "from_exe";
    for (auto _ : state) {
        write_or_abort(dir / "stelvane-launcher.exe", launcher);
        write_or_abort(dir / "icon.ico", payload::icon_data());
    }
    state.SetBytesProcessed(
        state.iterations() *
        static_cast<std::int64_t>(launcher.size() + payload::icon_data().size()));
}

void BM_CpSameBytes(benchmark::State& state) {
    const auto launcher = launcher_for(state.range(0));
    const fs::path source = scratch_dir() / "source";
    write_or_abort(source / "stelvane-launcher.exe", launcher);
    write_or_abort(source / "icon.ico", payload::icon_data());
    const std::array<std::string, 4> args{"-f", (source / "stelvane-launcher.exe").string(),
                                          (source / "icon.ico").string(),
                                          (scratch_dir() / "by_cp").string() + "/"};
    for (auto _ : state) {
        const auto run = platform::run_captured("cp", args);
        if (!run || run->exit_status != 0) std::abort();
    }
    state.SetBytesProcessed(
        state.iterations() *
        static_cast<std::int64_t>(launcher.size() + payload::icon_data().size()));
}

BENCHMARK(BM_WriteFromExecutable)
    ->ArgName("full_size")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpSameBytes)
    ->ArgName("full_size")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A figure from /proc/self/status, in KiB.
std::string status_kib(const char* key) {
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(key) + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(prefix)) {
            return std::to_string(std::stoll(line.substr(prefix.size())));
        }
    }
    return "?";
}

void note_memory(const std::string& when) {
    for (const char* key : {"VmHWM", "VmRSS", "RssAnon", "RssFile"}) {
        benchmark::AddCustomContext(when + "_" + key + "_KiB", status_kib(key));
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    scratch_dir();
    // One full-size write before any benchmark runs, so the peak it leaves is the write's alone.
    note_memory("idle");
    write_or_abort(scratch_dir() / "from_exe" / "stelvane-launcher.exe", full_size_launcher());
    write_or_abort(scratch_dir() / "from_exe" / "icon.ico", payload::icon_data());
    note_memory("after_full_size_write");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(scratch_dir(), ignored);
    return 0;
}
