/*
 * Drives start_install with scripted step runners and checks, through get_status, what each stage
 * shows during and after a run. start_install runs the seven steps in index order on a detached
 * thread against a shared InstallState, and clears install_running last. So each test waits on
 * that flag before reading the final state or letting the runner go out of scope. Steps can block
 * one step mid-call, letting a test read status while the thread is inside that step, and can fail
 * chosen steps. Other cases cover thrown exceptions, restarts, a second start during a run and a
 * poisoned lock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <array>
#include <filesystem>
#include <functional>
#include <new>
#include <map>
#include <mutex>
#include <thread>

#include "commands/install_thread.hpp"

namespace {

using namespace commands;

// A step runner the test controls: it records each call, fails where told, and can hold a step
// until the test releases it.
class Steps {
public:
    // Maps a step index to its failure text: a listed step returns installer::step_failure with
    // that text, and every other step succeeds.
    std::map<std::uint8_t, std::string> failures;
    // The one step index that blocks inside the runner until release is called; empty means no
    // step blocks.
    std::optional<std::uint8_t> hold;

    // The runner captures this, so a Steps object must outlive the install thread. Every test here
    // waits for the thread to end before its Steps goes out of scope.
    StepRunner runner() {
        return [this](std::uint8_t index) -> installer::StepResult {
            std::unique_lock lock(mutex_);
            calls_.push_back(index);
            // If the held index recurs after release, released_ stays true, so the wait passes
            // straight through.
            if (hold == index) {
                held_ = true;
                changed_.notify_all();
                // wait releases mutex_ while blocked, so wait_until_held and release can take it
                // and wake this thread.
                changed_.wait(lock, [&] { return released_; });
            }
            // Wakes any waiter after every call, not only the held one.
            changed_.notify_all();
            if (auto it = failures.find(index); it != failures.end()) return installer::step_failure(it->second);
            return {};
        };
    }
    // ASSERT_TRUE on the timed wait fails the test after ten seconds instead of hanging if the
    // held step is never reached.
    void wait_until_held() {
        std::unique_lock lock(mutex_);
        ASSERT_TRUE(changed_.wait_for(lock, std::chrono::seconds(10), [&] { return held_; }));
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // Returns a copy taken under the lock, since the install thread may still be appending.
    std::vector<std::uint8_t> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::uint8_t> calls_;
    bool held_ = false, released_ = false;
};

// The install thread is detached; it clears this flag as the last thing it does with the state.
void wait_for_thread_end(InstallState& state) {
    // Polls with yield rather than sleeping; the ten-second deadline turns a thread that never
    // ends into a test failure.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (state.install_running.load()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::yield();
    }
}

std::vector<StageStatus> statuses(const StatusReply& reply) {
    std::vector<StageStatus> out;
    for (const auto& s : reply.stages) out.push_back(s.status);
    return out;
}

constexpr auto P = StageStatus::pending, D = StageStatus::done, F = StageStatus::failed;

TEST(InstallThread, AllSevenStepsSucceed) {
    auto state = std::make_shared<InstallState>();
    Steps steps;
    start_install(state, steps.runner());
    wait_for_thread_end(*state);
    const auto reply = get_status(*state);
    EXPECT_EQ(statuses(reply), std::vector<StageStatus>(7, D));
    for (const auto& stage : reply.stages) EXPECT_EQ(stage.message, "✓");
    EXPECT_TRUE(reply.done);
    EXPECT_EQ(reply.error, std::nullopt);
    EXPECT_EQ(steps.calls(), (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(InstallThread, AFailureStopsTheRunAtThatStep) {
    // Failing at the first, a middle and the last step covers a failure with no done stages before
    // it and with no pending stages after it.
    for (const std::uint8_t failing : std::array<std::uint8_t, 3>{0, 3, 6}) {
        auto state = std::make_shared<InstallState>();
        Steps steps;
        steps.failures[failing] = "下载失败: boom (os error 5)";
        start_install(state, steps.runner());
        wait_for_thread_end(*state);
        const auto reply = get_status(*state);
        for (std::uint8_t i = 0; i < 7; ++i) {
            const auto& stage = reply.stages[i];
            EXPECT_EQ(stage.index, i);
            // With failing = 3, stages 0–2 are done with "✓", stage 3 is failed with the failure
            // text, and stages 4–6 stay pending with an empty message.
            EXPECT_EQ(stage.status, i < failing ? D : i == failing ? F : P) << int(i);
            EXPECT_EQ(stage.message, i < failing ? "✓" : i == failing ? "下载失败: boom (os error 5)" : "");
        }
        EXPECT_EQ(reply.error, "下载失败: boom (os error 5)");
        EXPECT_FALSE(reply.done);
        // Steps after the failed one are never called, so there are failing + 1 calls; with
        // failing = 3 that is 4.
        EXPECT_EQ(steps.calls().size(), failing + 1u);
    }
}

TEST(InstallThread, AnEmptyFailureTextStillEndsWithAnError) {
    auto state = std::make_shared<InstallState>();
    Steps steps;
    steps.failures[3] = "";
    start_install(state, steps.runner());
    wait_for_thread_end(*state);
    const auto reply = get_status(*state);
    // An empty failure text is replaced by EMPTY_FAILURE_TEXT in both the stage message and the
    // reply error, so a failed run never reports an empty error.
    EXPECT_EQ(reply.error, std::string(EMPTY_FAILURE_TEXT));
    EXPECT_EQ(reply.stages[3].message, EMPTY_FAILURE_TEXT);
    EXPECT_FALSE(std::string(EMPTY_FAILURE_TEXT).empty());
}

TEST(InstallThread, StatusAnswersWhileAStepIsBlocked) {
    auto state = std::make_shared<InstallState>();
    Steps steps;
    steps.hold = 4;
    start_install(state, steps.runner());
    steps.wait_until_held();
    const auto reply = get_status(*state);  // would deadlock if a lock were held across the step
    // Steps 0–3 are already done and step 4 shows running while its runner is blocked.
    EXPECT_EQ(statuses(reply), (std::vector<StageStatus>{D, D, D, D, StageStatus::running, P, P}));
    EXPECT_EQ(reply.stages[4].message, "执行中…");
    EXPECT_FALSE(reply.done);
    steps.release();
    wait_for_thread_end(*state);
    EXPECT_TRUE(get_status(*state).done);
}

TEST(InstallThread, RestartAfterAFailureResetsBeforeStepZeroRunsAgain) {
    auto state = std::make_shared<InstallState>();
    Steps first;
    first.failures[2] = "npm 失败: x";
    start_install(state, first.runner());
    wait_for_thread_end(*state);
    ASSERT_TRUE(get_status(*state).error);

    Steps second;
    second.hold = 0;
    // Holding step 0 shows that a restart on the same state has already cleared the old error and
    // reset every stage before the first runner call.
    start_install(state, second.runner());
    second.wait_until_held();
    const auto reply = get_status(*state);
    EXPECT_EQ(reply.error, std::nullopt);
    EXPECT_FALSE(reply.done);
    EXPECT_EQ(statuses(reply), (std::vector<StageStatus>{StageStatus::running, P, P, P, P, P, P}));
    second.release();
    wait_for_thread_end(*state);
    EXPECT_EQ(second.calls(), (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(get_status(*state).done);
}

TEST(InstallThread, ASecondStartWhileRunningLeavesTheRunningInstallAlone) {
    auto state = std::make_shared<InstallState>();
    Steps steps, intruder;
    steps.hold = 2;
    start_install(state, steps.runner());
    steps.wait_until_held();
    // The second start finds install_running set and returns without touching the state. Its
    // runner is never called, and the status keeps showing the first run.
    start_install(state, intruder.runner());
    EXPECT_EQ(statuses(get_status(*state)), (std::vector<StageStatus>{D, D, StageStatus::running, P, P, P, P}));
    steps.release();
    wait_for_thread_end(*state);
    EXPECT_TRUE(intruder.calls().empty());
    EXPECT_TRUE(get_status(*state).done);
}

}  // namespace

namespace {

// After a successful run, a new start clears done before step 0 runs, as the held first step
// shows.
TEST(InstallThread, RestartAfterASuccessClearsDoneBeforeStepZeroRuns) {
    auto state = std::make_shared<InstallState>();
    Steps first;
    start_install(state, first.runner());
    wait_for_thread_end(*state);
    ASSERT_TRUE(get_status(*state).done);

    Steps second;
    second.hold = 0;
    start_install(state, second.runner());
    second.wait_until_held();
    const auto reply = get_status(*state);
    EXPECT_FALSE(reply.done);
    EXPECT_EQ(statuses(reply), (std::vector<StageStatus>{StageStatus::running, P, P, P, P, P, P}));
    second.release();
    wait_for_thread_end(*state);
}

// A thrown type outside std::exception, so that the catch-all text is reached.
struct NotAStdException {};

TEST(InstallThread, AStepThatThrowsFailsItsStageAndTheUserCanStartAgain) {
    struct Case {
        const char* what;
        std::function<void()> raise;
        std::string text;
    };
    const Case cases[] = {
        {"runtime_error", [] { throw std::runtime_error("磁盘已满"); }, "步骤异常: 磁盘已满"},
        {"bad_alloc", [] { throw std::bad_alloc(); }, "步骤异常: std::bad_alloc"},
        {"filesystem_error with a raw path",
         [] {
             throw std::filesystem::filesystem_error("copy", std::filesystem::path("/tmp/\xff"),
                                                     std::make_error_code(std::errc::permission_denied));
         },
         "步骤异常: filesystem error: copy: Permission denied [/tmp/\xEF\xBF\xBD]"},
        {"not a std::exception", [] { throw NotAStdException{}; }, "步骤异常: 未知异常"},
    };
    for (const auto& c : cases) {
        auto state = std::make_shared<InstallState>();
        std::vector<std::uint8_t> calls;
        // The runner captures c and calls by reference; waiting for the thread to end inside the
        // loop keeps both alive for as long as it runs.
        start_install(state, [&](std::uint8_t index) -> installer::StepResult {
            calls.push_back(index);
            if (index == 4) c.raise();
            return {};
        });
        wait_for_thread_end(*state);
        const auto reply = get_status(*state);
        EXPECT_EQ(statuses(reply), (std::vector<StageStatus>{D, D, D, D, F, P, P})) << c.what;
        EXPECT_EQ(reply.stages[4].message, c.text) << c.what;
        EXPECT_EQ(reply.error, c.text) << c.what;
        EXPECT_FALSE(reply.done) << c.what;
        EXPECT_TRUE(serialize_status_reply(reply)) << c.what;
        EXPECT_EQ(calls, (std::vector<std::uint8_t>{0, 1, 2, 3, 4})) << c.what;

        // A second full run on the same state shows the thrown step still let the thread clear
        // install_running, so the user can start again.
        Steps again;
        start_install(state, again.runner());
        wait_for_thread_end(*state);
        EXPECT_TRUE(get_status(*state).done) << c.what;
        EXPECT_EQ(again.calls().size(), 7u) << c.what;
    }
}

// Step 6 takes the lock on done and throws while holding it, which poisons that field. The
// expected end state is: every stage done, error still unset, and done unreadable, so the run
// reports neither success nor failure.
TEST(InstallThread, APoisonedLockEndsTheThreadWithoutAnErrorOrDone) {
    auto state = std::make_shared<InstallState>();
    start_install(state, [&](std::uint8_t index) -> installer::StepResult {
        if (index == 6) {
            try {
                auto done = state->done.lock();
                throw std::runtime_error("a holder of `done` crashed");
            } catch (const std::runtime_error&) {
            }
        }
        return {};
    });
    wait_for_thread_end(*state);
    // The poison stays after the thread ends; the lock on done keeps throwing PoisonedLock.
    EXPECT_THROW(state->done.lock(), PoisonedLock);
    EXPECT_EQ(*state->error.lock(), std::nullopt);
    const std::vector<Stage> stages = *state->stages.lock();
    for (const auto& stage : stages) EXPECT_EQ(stage.status, D) << int(stage.index);
}

}  // namespace
