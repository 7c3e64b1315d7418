// Closing the wizard ends the captured children it started, grandchildren included, and leaves
// its detached starts running. The stand-in program ends itself the way the window's close does.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <spawn.h>
#include <string>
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

}  // namespace
