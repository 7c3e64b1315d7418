/*
 * Test helpers for reading what a spawned test program prints. Its output file is re-read from the
 * start on every look, and lines of the form "REPORT <json>" are parsed into values. The waiting
 * helpers poll every 100 ms for at most 60 seconds and return whatever they have found when time
 * runs out. start_app launches the program with its own data folder and the loopback server's
 * address in its environment.
 */
#include "window_fixture.hpp"

#include <chrono>
#include <sstream>
#include <thread>

namespace window_test {

using nlohmann::json;

AppRun finished(x_session::Child& app) {
    // Blocks until the program ends, so the output read here is complete. Only the last REPORT
    // line's value is kept, and a malformed one makes json::parse throw.
    AppRun run{app.wait(), app.output(), {}, {}};
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        run.lines.push_back(line);
        // substr(7) skips the seven characters of "REPORT ".
        if (line.starts_with("REPORT ")) run.report = json::parse(line.substr(7));
    }
    return run;
}

std::optional<std::size_t> wait_for_output_at(const x_session::Child& app, const std::string& text,
                                              std::size_t from, const std::function<void()>& act) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        // `act`, such as a click, is repeated before every look, because an earlier one may have
        // been dropped.
        if (act) act();
        if (const std::size_t at = app.output().find(text, from); at != std::string::npos) return at;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

std::vector<std::string> lines_from(const std::string& output, std::size_t from, std::string_view prefix) {
    std::vector<std::string> found;
    // Only whole lines: the program may be writing the last one still.
    const std::size_t end = output.rfind('\n') + 1;
    std::istringstream lines(from < end ? output.substr(from, end - from) : std::string());
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(prefix)) found.push_back(line);
    }
    return found;
}

std::vector<json> reports_from(const std::string& output, std::size_t from) {
    std::vector<json> reports;
    for (const std::string& line : lines_from(output, from, "REPORT ")) reports.push_back(json::parse(line.substr(7)));
    return reports;
}

std::vector<json> wait_for_reports(const x_session::Child& app, std::size_t from, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<json> reports = reports_from(app.output(), from);
    // Reports are parsed again from `from` on every round. If the deadline passes, fewer than
    // `count` may be returned.
    while (reports.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        reports = reports_from(app.output(), from);
    }
    return reports;
}

std::unique_ptr<x_session::Child> FrameworkWindow::start_app(const std::vector<std::string>& args) {
    // The entries here replace inherited variables of the same name. DISPLAY comes from the
    // fixture's Xvfb, which set it in this process's environment.
    return std::make_unique<x_session::Child>(
        WINDOW_TEST_APP, args,
        std::vector<std::string>{"XDG_DATA_HOME=" + data_home().string(), "NO_AT_BRIDGE=1",
                                 "WINDOW_TEST_SERVER=" + server_.address()});
}

}  // namespace window_test
