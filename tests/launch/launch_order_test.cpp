// What the launch starts and in which order, seen through a starter that records instead of
// starting (the real starts are seen from a process of its own in launch_test.cpp).
#include <gtest/gtest.h>

#include "commands/launch.hpp"
#include "installer/settings.hpp"
#include "support/temp_home.hpp"

namespace {

namespace fs = std::filesystem;

struct Start {
    std::string program;
    std::vector<std::string> args;
    friend bool operator==(const Start&, const Start&) = default;
};

std::vector<Start> launch_starts() {
    std::vector<Start> starts;
    commands::open_page_and_start_launcher([&](const platform::Path& program, std::span<const std::string> args) {
        starts.push_back({program.string(), {args.begin(), args.end()}});
    });
    return starts;
}

const Start OPEN_PAGE{"cmd", {"/c", "start", std::string(settings::LAUNCH_PAGE_URL)}};

TEST(LaunchOrder, ThePageOpensFirstThenTheLauncherStartsWhenAnEntryIsThere) {
    test_support::TempHome home;
    const fs::path launcher = home.path() / ".stelvane" / "stelvane-launcher.exe";
    EXPECT_EQ(launch_starts(), std::vector<Start>{OPEN_PAGE}) << "no entry: only the page";

    test_support::write_text(launcher, "program");
    EXPECT_EQ(launch_starts(), (std::vector<Start>{OPEN_PAGE, {launcher.string(), {}}}));

    fs::remove(launcher);
    fs::create_directories(launcher);
    EXPECT_EQ(launch_starts(), (std::vector<Start>{OPEN_PAGE, {launcher.string(), {}}})) << "a folder counts";
}

}  // namespace
