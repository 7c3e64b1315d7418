// Closing the wizard ends the captured children it started, grandchildren included, and leaves
// its detached starts running. The stand-in programs end themselves the way the window's close does.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <vector>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "test_env.hpp"

extern char** environ;

namespace {

bool running(pid_t pid) { return ::kill(pid, 0) == 0; }

// Reaps whatever was handed to us as the subreaper, so that an ended process is gone, not a zombie.
void reap_orphans() {
    int status = 0;
    while (::waitpid(-1, &status, WNOHANG) > 0) {
    }
}

TEST(ClosingTheWizard, EndsItsCapturedChildrenAndTheirChildrenButNotItsDetachedStarts) {
    // Orphans of the stand-in come to this process, which can then tell when they have ended.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    test_support::TempDir dir;
    const std::string captured_record = (dir.path() / "captured").string();
    const std::string detached_record = (dir.path() / "detached").string();
    char program[] = WIZARD_STAND_IN, probe[] = PROBE_CHILD;
    char* argv[] = {program, probe, const_cast<char*>(captured_record.c_str()),
                    const_cast<char*>(detached_record.c_str()), nullptr};
    pid_t stand_in = 0;
    ASSERT_EQ(::posix_spawn(&stand_in, program, nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(stand_in, &status, 0), stand_in);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "both children reported in before the stand-in ended";

    pid_t child = 0, grandchild = 0;
    ASSERT_EQ(std::sscanf(platform::read_file(captured_record).value().c_str(), "%d %d", &child, &grandchild), 2);
    const pid_t detached = std::stoi(platform::read_file(detached_record).value());
    // Bounded polling: the watcher acts as soon as it sees the stand-in's end.
    for (int i = 0; i < 30000 && (running(child) || running(grandchild)); ++i) {
        reap_orphans();
        ::usleep(1000);
    }
    const bool child_ended = !running(child), grandchild_ended = !running(grandchild);
    const bool detached_runs = running(detached);
    if (!child_ended) ::kill(child, SIGKILL);
    if (!grandchild_ended) ::kill(grandchild, SIGKILL);
    if (detached_runs) ::kill(detached, SIGKILL);
    reap_orphans();
    EXPECT_TRUE(child_ended);
    EXPECT_TRUE(grandchild_ended);
    EXPECT_TRUE(detached_runs);
}

// Runs the capture stand-in with `args` and gives what it reported on standard output.
std::string run_stand_in(const test_support::TempDir& dir, std::vector<std::string> args) {
    const std::string report = (dir.path() / "report").string();
    std::vector<char*> argv{const_cast<char*>(CAPTURE_STAND_IN)};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t stand_in = 0;
    const int spawned = ::posix_spawn(&stand_in, CAPTURE_STAND_IN, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return "not started";
    int status = 0;
    if (::waitpid(stand_in, &status, 0) != stand_in || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "stand-in status " + std::to_string(status);
    }
    return platform::read_file(report).value_or("no report");
}

// Whether `pid`, an orphan handed to this process as the subreaper, ends by the watcher's kill
// within a bound far below its own 30 seconds; it is killed here otherwise.
bool killed_soon(pid_t pid) {
    for (int i = 0; i < 10000; ++i) {
        int status = 0;
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        if (got < 0) return false;
        ::usleep(1000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return false;
}

TEST(ClosingTheWizard, EndsWhatAFinishedCapturedRunLeftRunning) {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    test_support::TempDir dir;
    const std::string report = run_stand_in(dir, {"outlive"});
    pid_t sleeper = 0;
    ASSERT_EQ(std::sscanf(report.c_str(), "0 %d", &sleeper), 1) << report;
    EXPECT_TRUE(killed_soon(sleeper)) << "the script's `sleep 30 &` outlived the wizard";
}

// The fork of the watcher is refused by the system while the child's own start (vfork) is not:
// the run fails with the system's text and the child never runs.
TEST(CapturedRun, FailsWithTheSystemsTextWhenTheWatcherCannotBeStarted) {
    test_support::TempDir dir;
    const auto marker = dir.path() / "ran";
    EXPECT_EQ(run_stand_in(dir, {"refused-fork", marker.string()}),
              "failed: " + platform::os_error_text(EAGAIN) + "\n");
    EXPECT_FALSE(std::filesystem::exists(marker)) << "the child ran without the watcher";
}

// With no process to spare the run fails; the next run starts the watcher after all, and what
// that run leaves running ends with the wizard.
TEST(CapturedRun, TheRunAfterAFailedWatcherStartTriesAgain) {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    test_support::TempDir dir;
    const std::string report = run_stand_in(dir, {"retry"});
    const std::string first = "first: failed: " + platform::os_error_text(EAGAIN) + "\n";
    ASSERT_TRUE(report.starts_with(first)) << report;
    pid_t sleeper = 0;
    ASSERT_EQ(std::sscanf(report.c_str() + first.size(), "second: 0 %d", &sleeper), 1) << report;
    EXPECT_TRUE(killed_soon(sleeper)) << "the second run went on without a watcher";
}

}  // namespace
