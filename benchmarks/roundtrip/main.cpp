// Round trip of a page call through the real bridge and web view, from the page's call to its
// answer as the page's own clock sees it: "get_status" (a task on the async runtime, while a
// simulated install runs) against a plugin command answered at once on the main thread.
//
// Usage: bench_bridge_roundtrip [rounds]   (measured calls of each kind, default 2000)
//
// The program starts itself a second time as the measuring application ("--app <rounds>"), on an
// X server of its own when no DISPLAY is set, and reads that run's report. How the page times a
// call finer than its clock's step is told in bench_page.hpp.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_app.hpp"
#include "x_session.hpp"

namespace {

using nlohmann::json;

constexpr auto RUN_LIMIT = std::chrono::minutes(5);

struct Figures {
    double median = 0, p99 = 0, min = 0, max = 0;
};

// The 99th percentile by nearest rank.
Figures figures(std::vector<double> values) {
    std::ranges::sort(values);
    const std::size_t n = values.size();
    const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n)));
    return {n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2, values[rank - 1],
            values.front(), values.back()};
}

double mean(const std::vector<double>& values) {
    double sum = 0;
    for (const double value : values) sum += value;
    return sum / static_cast<double>(values.size());
}

void print_row(const char* what, const std::vector<double>& times, std::optional<double> back_to_back_mean) {
    const Figures f = figures(times);
    std::printf("  %-34s %8.3f %8.3f %8.3f %8.3f %8.3f", what, f.median, f.p99, f.min, f.max, mean(times));
    if (back_to_back_mean) std::printf(" %8.3f", *back_to_back_mean);
    std::printf("\n");
}

// Runs the measuring application to its end; its report, or none after printing why.
std::optional<json> measured_report(int rounds, const std::filesystem::path& home) {
    x_session::Child app("/proc/self/exe", {"--app", std::to_string(rounds)},
                         {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                          "NO_AT_BRIDGE=1"});
    const auto deadline = std::chrono::steady_clock::now() + RUN_LIMIT;
    std::optional<int> status;
    while (!(status = app.poll()) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string output = app.output();
    if (!status || *status != 0) {
        std::fprintf(stderr, "the measuring run %s\n%s\n",
                     status ? ("ended with status " + std::to_string(*status)).c_str() : "did not end in time",
                     output.c_str());
        return std::nullopt;
    }
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("REPORT ")) continue;
        json report = json::parse(line.substr(7), nullptr, false);
        if (report.is_object() && report.value("phase", "") == "measured") return report;
        std::fprintf(stderr, "the page reported a failure: %s\n", line.c_str());
        return std::nullopt;
    }
    std::fprintf(stderr, "the measuring run gave no report\n%s\n", output.c_str());
    return std::nullopt;
}

int measure(int rounds) {
    std::optional<x_session::Xvfb> xvfb;
    if (!std::getenv("DISPLAY")) xvfb.emplace();

    char pattern[] = "/tmp/bench-bridge-roundtrip-XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path home = pattern;
    const std::optional<json> report = measured_report(rounds, home);
    std::filesystem::remove_all(home);
    if (!report) return 1;

    const std::vector<double> status = report->at("status").get<std::vector<double>>();
    const std::vector<double> immediate = report->at("immediate").get<std::vector<double>>();
    const std::vector<double> rates = report->at("rates").get<std::vector<double>>();
    const auto [slowest, fastest] = std::ranges::minmax(rates);
    std::printf("bridge round trip, %d calls of each kind during a simulated install\n", rounds);
    std::printf("  page clock step %.3f ms, %.0f to %.0f spin turns per ms\n", report->at("step").get<double>(),
                slowest, fastest);
    std::printf("  %-34s %8s %8s %8s %8s %8s %8s\n", "(ms)", "median", "p99", "min", "max", "mean",
                "b2b mean");
    print_row("get_status, task on the runtime", status, report->at("statusBackToBack").get<double>() / rounds);
    print_row("plugin command answered on main", immediate,
              report->at("immediateBackToBack").get<double>() / rounds);
    print_row("no call, the timing alone", report->at("floor").get<std::vector<double>>(), std::nullopt);
    const Figures s = figures(status), i = figures(immediate);
    std::printf("  (b2b mean: the same calls back to back, without the spinning that times each call)\n");
    std::printf("  get_status / immediate: median %.2fx, p99 %.2fx\n", s.median / i.median, s.p99 / i.p99);
    std::printf("  install: %d distinct status answers, a step running in every one: %s, done seen: %s\n",
                report->at("statusAnswers").get<int>(),
                report->at("everyAnswerRunning").get<bool>() ? "yes" : "no",
                report->at("doneSeen").get<bool>() ? "yes" : "no");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string_view(argv[1]) == "--app") roundtrip::run_bench_app(std::atoi(argv[2]));
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: bench_bridge_roundtrip [rounds]\n");
        return 2;
    }
    return measure(rounds);
}
