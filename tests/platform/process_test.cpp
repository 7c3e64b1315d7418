#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/platform.hpp"
#include "test_env.hpp"

namespace {

using platform::run_captured;

std::vector<std::string> items(std::initializer_list<const char*> list) {
    return {list.begin(), list.end()};
}

TEST(CapturedRun, ReportsTheExitStatus) {
    for (int status : {0, 1, 3, 255}) {
        const auto args = items({"exit", std::to_string(status).c_str()});
        const auto run = run_captured(PROBE_CHILD, args);
        ASSERT_TRUE(run) << run.error().message;
        EXPECT_EQ(run->exit_status, status);
    }
}

TEST(CapturedRun, DrainsMegabytesOfStandardErrorWhileTheChildRuns) {
    // Far beyond a pipe's buffer: a reader that took the streams one after the other would stall.
    const auto args = items({"flood", "3000000", "5000000"});
    const auto run = run_captured(PROBE_CHILD, args);
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_EQ(run->err.size(), 5000000u);
    EXPECT_EQ(run->out.size(), 3000000u);
    EXPECT_EQ(run->err.find_first_not_of('e'), std::string::npos);
}

TEST(CapturedRun, OnlyStandardErrorWrittenLeavesStandardOutputEmpty) {
    const auto run = run_captured(PROBE_CHILD, items({"flood", "0", "2000000"}));
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->out.empty());
    EXPECT_EQ(run->err.size(), 2000000u);
}

TEST(CapturedRun, StandardInputIsTheNullDeviceEvenWhenOursHoldsData) {
    // Our own standard input becomes a pipe with a byte in it and its write end held open: a
    // child that inherited it would read "data" (or wait), only the null device gives "eof".
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    const int saved = ::dup(STDIN_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(::dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
    const auto run = run_captured(PROBE_CHILD, items({"stdin"}));
    ::dup2(saved, STDIN_FILENO);
    for (const int fd : {saved, fds[0], fds[1]}) ::close(fd);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->out, "eof");
}

TEST(CapturedRun, EveryItemArrivesAsOneArgument) {
    const auto args = items({"argv", "two words", "quote\"d", "", "张三's $HOME `x`", "a\\b\\"});
    const auto run = run_captured(PROBE_CHILD, args);
    ASSERT_TRUE(run);
    using namespace std::string_literals;
    EXPECT_EQ(run->out, "two words\0quote\"d\0\0张三's $HOME `x`\0a\\b\\\0"s);
}

TEST(CapturedRun, AnItemHoldingANulIsRefusedRatherThanCut) {
    using namespace std::string_literals;
    const std::vector<std::string> args{"argv", "cut\0here"s};
    const auto run = run_captured(PROBE_CHILD, args);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().message, "argument contains a NUL character");
    EXPECT_EQ(platform::start_detached(PROBE_CHILD, args).error().message, "argument contains a NUL character");
}

TEST(CapturedRun, NoWindowStartsTheChildInASessionOfItsOwn) {
    const auto args = items({"session"});
    EXPECT_EQ(run_captured(PROBE_CHILD, args, {.no_window = true})->out, "leader");
    EXPECT_EQ(run_captured(PROBE_CHILD, args)->out, "member");
}

TEST(ProgramSearch, ABareNameNotFoundIsProgramNotFound) {
    ScopedEnv path("PATH", "/nonexistent-dir");
    const auto run = run_captured("no-such-program-anywhere", {});
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().message, "program not found");
}

TEST(ProgramSearch, FollowsPathOrderAndSkipsEmptyEntries) {
    test_support::TempDir dir;
    copy_program(PROBE_CHILD, dir.path() / "a" / "tool");
    copy_program(PROBE_CHILD, dir.path() / "b" / "tool");
    const std::string a = (dir.path() / "a").string(), b = (dir.path() / "b").string();
    const std::string missing = (dir.path() / "none").string();
    const std::vector<std::string> whoami{"whoami"};
    {
        ScopedEnv path("PATH", "::" + missing + ":" + b + "::" + a + ":");
        EXPECT_EQ(run_captured("tool", whoami)->out, (dir.path() / "b" / "tool").string());
    }
    {
        ScopedEnv path("PATH", a + ":" + b);
        EXPECT_EQ(run_captured("tool", whoami)->out, (dir.path() / "a" / "tool").string());
    }
}

TEST(ProgramSearch, NeverLooksInTheCurrentFolderNorInTheProgramsOwn) {
    // probe_own_tool lies beside the test program; the wizard's own folder is usually Downloads,
    // where anyone may drop a program of a name the steps run.
    ASSERT_TRUE(std::filesystem::exists(platform::own_program_dir() / "probe_own_tool"));
    test_support::TempDir dir;
    copy_program(PROBE_CHILD, dir.path() / "cwd" / "only-here");
    copy_program(PROBE_CHILD, dir.path() / "cwd" / "sub" / "only-here");
    copy_program(PROBE_CHILD, dir.path() / "bin" / "found");
    const auto old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path() / "cwd");
    // Empty, "." and relative entries all name the current folder or one below it.
    ScopedEnv path("PATH", "::.:sub:./sub:" + (dir.path() / "bin").string());
    const auto here = run_captured("only-here", {});
    const auto own = run_captured("probe_own_tool", {});
    const auto found = platform::find_program("found");
    const auto detached = platform::start_detached("only-here", {});
    std::filesystem::current_path(old_cwd);
    ASSERT_FALSE(here);
    EXPECT_EQ(here.error().message, "program not found");
    ASSERT_FALSE(own);
    EXPECT_EQ(own.error().message, "program not found");
    ASSERT_FALSE(detached);
    EXPECT_EQ(detached.error().message, "program not found");
    EXPECT_EQ(found.value(), dir.path() / "bin" / "found");
}

TEST(ProgramSearch, APathWithAFolderPartIsStartedAsItIs) {
    test_support::TempDir dir;
    const auto run = run_captured(dir.path() / "missing" / "tool", {});
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().message, "No such file or directory (os error 2)");
}

TEST(DetachedStart, StartsTheProgramWithItsArguments) {
    test_support::TempDir dir;
    const auto record = (dir.path() / "record").string();
    ASSERT_TRUE(platform::start_detached(PROBE_CHILD, items({"record", record.c_str(), "/c", "start"})));
    // The child is not waited for; poll its record instead.
    for (int i = 0; i < 5000 && !std::filesystem::exists(record); ++i) ::usleep(1000);
    for (int i = 0; i < 5000 && std::filesystem::file_size(record) < 10; ++i) ::usleep(1000);
    EXPECT_EQ(platform::read_file(record).value(), std::string("/c\0start\0\n", 10));
}

// Polls for a file a child writes in one rename; bounded, so a child that never writes fails.
std::string wait_for_record(const std::filesystem::path& record) {
    for (int i = 0; i < 30000 && !std::filesystem::exists(record); ++i) ::usleep(1000);
    auto text = platform::read_file(record);
    return text ? *text : "no record";
}

// Which of the three standard streams this test process has open, as the probe lists them.
std::string own_standard_streams() {
    std::string text;
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0) text += (text.empty() ? "" : " ") + std::to_string(fd);
    }
    return text;
}

TEST(Children, InheritOnlyTheThreeStandardStreams) {
    // A descriptor opened without close-on-exec, as a library might open one.
    const int opened = ::open("/dev/null", O_RDONLY);
    const int leaked = ::fcntl(opened, F_DUPFD, 10);
    ::close(opened);
    ASSERT_GE(leaked, 10);
    test_support::TempDir dir;
    const auto captured = run_captured(PROBE_CHILD, items({"fds"}));
    const auto record = (dir.path() / "fds").string();
    const auto detached = platform::start_detached(PROBE_CHILD, items({"fds", record.c_str()}));
    const std::string listed = detached ? wait_for_record(record) : detached.error().message;
    ::close(leaked);
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured->out, "0 1 2");
    EXPECT_EQ(listed, own_standard_streams()) << "a detached start keeps our streams, nothing else";
}

TEST(DetachedStart, AMissingProgramFails) {
    ScopedEnv path("PATH", "/nonexistent-dir");
    EXPECT_EQ(platform::start_detached("no-such-program", {}).error().message, "program not found");
}

}  // namespace
