/*
 * Runs the launch probe as a separate process from a chosen working folder and checks its exit
 * status. It then checks what the launch started: the fake cmd records the page opening, and a
 * copy of the probe child placed as the launcher writes the record file named by
 * PROBE_LAUNCH_RECORD. The started programs outlive the launch, so the helpers poll against a
 * ten-second deadline.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "installer/settings.hpp"
#include "platform/platform.hpp"
#include "support/fake_tools.hpp"
#include "support/temp_home.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs the launch command in a process of its own, from `cwd`, and gives its exit status.
int run_launch(const fs::path& cwd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The chdir action makes the child start in cwd, which the launcher's record must later show.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    // Copied into a writable array because argv takes non-const char pointers.
    char program[] = LAUNCH_PROBE;
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The started programs are not waited for by the wizard; wait here until their record shows up.
bool appears(const fs::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

std::vector<test_support::ToolCall> wait_for_calls(const test_support::FakeTools& tools) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto calls = tools.calls_of("cmd.start");
    // Returns whatever calls exist at the deadline, possibly none, so the size assertion reports
    // the failure instead of the test hanging.
    while (calls.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
        calls = tools.calls_of("cmd.start");
    }
    return calls;
}

struct Launch : ::testing::Test {
    test_support::TempHome home;
    test_support::FakeTools tools{home.scratch() / "tools", {"cmd"}};
    fs::path record = home.scratch() / "launched";
    fs::path launcher = home.path() / ".stelvane" / "stelvane-launcher.exe";
    fs::path cwd = home.scratch() / "cwd";

    void SetUp() override {
        fs::create_directories(cwd);
        ::setenv("PROBE_LAUNCH_RECORD", record.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("PROBE_LAUNCH_RECORD"); }

    void expect_page_opened() {
        const auto calls = wait_for_calls(tools);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args, (std::vector<std::string>{"/c", "start", std::string(settings::LAUNCH_PAGE_URL)}));
    }
};

TEST_F(Launch, OpensThePageStartsTheLauncherWithoutArgumentsInTheWizardsFolderAndExitsZero) {
    fs::create_directories(launcher.parent_path());
    fs::copy_file(PROBE_CHILD, launcher);
    EXPECT_EQ(run_launch(cwd), 0);
    expect_page_opened();
    ASSERT_TRUE(appears(record));
    // The record holds the launcher's argument count and its working folder: 0 arguments, started
    // in the probe's own cwd.
    EXPECT_EQ(platform::read_file(record).value(), "0 " + cwd.string());
}

TEST_F(Launch, WithoutALauncherOnlyThePageOpens) {
    EXPECT_EQ(run_launch(cwd), 0);
    expect_page_opened();
    EXPECT_FALSE(fs::exists(record));
}

// A folder at the launcher path cannot be started, yet the launch still opens the page and exits
// 0.
TEST_F(Launch, AFolderNamedLikeTheLauncherFailsToStartAndIsIgnored) {
    fs::create_directories(launcher);
    EXPECT_EQ(run_launch(cwd), 0);
    expect_page_opened();
}

TEST_F(Launch, NoCommandInterpreterStillEndsWithExitCodeZero) {
    ::setenv("PATH", "/nonexistent", 1);
    EXPECT_EQ(run_launch(cwd), 0);
    EXPECT_TRUE(tools.calls().empty());
}

}  // namespace
