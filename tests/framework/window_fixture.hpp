#pragma once
// What the window tests share: the test program started in an X server of the test's own, with
// the loopback server's address, and what it printed.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loopback_server.hpp"
#include "support/temp_home.hpp"
#include "x_session.hpp"

namespace window_test {

struct AppRun {
    int status;
    std::string output;
    std::vector<std::string> lines;
    nlohmann::json report;  // the last "REPORT <json>" line's value
};

// Waits for the program's end and reads what it printed.
AppRun finished(x_session::Child& app);

// Waits, bounded, until the running program has written `text` at or after byte `from` of its
// output; `act` runs before every look. The position of the text, or none.
std::optional<std::size_t> wait_for_output_at(const x_session::Child& app, const std::string& text,
                                              std::size_t from, const std::function<void()>& act = {});
inline bool wait_for_output(const x_session::Child& app, const std::string& text,
                            const std::function<void()>& act = {}) {
    return wait_for_output_at(app, text, 0, act).has_value();
}

// The "REPORT <json>" lines of `output` from byte `from` on, each line's value.
std::vector<nlohmann::json> reports_from(const std::string& output, std::size_t from);

// Waits, bounded, until the running program has printed `count` reports from byte `from` on, and
// gives those it has printed by then.
std::vector<nlohmann::json> wait_for_reports(const x_session::Child& app, std::size_t from, std::size_t count);

// The lines of `output` from byte `from` on that start with `prefix`.
std::vector<std::string> lines_from(const std::string& output, std::size_t from, std::string_view prefix);

class FrameworkWindow : public testing::Test {
protected:
    // The test program showing `args` (a page, an address or nothing), in the test's X server.
    std::unique_ptr<x_session::Child> start_app(const std::vector<std::string>& args);
    AppRun run_app(const std::vector<std::string>& args) { return finished(*start_app(args)); }
    std::filesystem::path data_home() const { return home_.path() / "data"; }

    x_session::Xvfb xvfb_;
    test_support::TempHome home_;
    LoopbackServer server_;
};

}  // namespace window_test
