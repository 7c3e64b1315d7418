#include "commands/install_thread.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <thread>

#include "text/text.hpp"

namespace commands {
namespace {

Stage& find_stage(std::vector<Stage>& stages, std::uint8_t index) {
    const auto it = std::ranges::find(stages, index, &Stage::index);
    // start_install built the list from the same table, so every index is there.
    if (it == stages.end()) throw std::logic_error("no stage for the step being run");
    return *it;
}

// A step that throws (out of memory, a filesystem error) has failed like any other, so that the
// page sees an error and lets the user start again. The text may hold a path's raw bytes, which
// the status writer would refuse; it is made valid UTF-8 first.
installer::StepResult run_guarded(const StepRunner& runner, std::uint8_t index) {
    try {
        return runner(index);
    } catch (const std::exception& e) {
        return installer::step_failure(std::string(STEP_EXCEPTION_PREFIX) + text::utf8_lossy(e.what()));
    } catch (...) {
        return installer::step_failure(std::string(STEP_EXCEPTION_PREFIX) + "未知异常");
    }
}

}  // namespace

void run_install_stages(std::vector<InstallStep> steps, std::shared_ptr<InstallState> state,
                        const StepRunner& runner) {
    for (const auto& step : steps) {
        {
            auto stages = state->stages.lock();
            Stage& stage = find_stage(*stages, step.index);
            stage.status = StageStatus::running;
            stage.message = RUNNING_MESSAGE;
        }
        const installer::StepResult result = run_guarded(runner, step.index);
        auto stages = state->stages.lock();
        Stage& stage = find_stage(*stages, step.index);
        if (result) {
            stage.status = StageStatus::done;
            stage.message = DONE_MESSAGE;
            continue;
        }
        const std::string text = result.error().empty() ? std::string(EMPTY_FAILURE_TEXT) : result.error();
        stage.status = StageStatus::failed;
        stage.message = text;
        auto error = state->error.lock();
        *error = text;
        // Freed while the locks are still held: a new start then waits for them and meets no
        // leftover writes, however soon it comes.
        state->install_running.store(false);
        return;
    }
    auto done = state->done.lock();
    *done = true;
    state->install_running.store(false);
}

void start_install(const std::shared_ptr<InstallState>& state, StepRunner runner) {
    if (state->install_running.exchange(true)) return;
    std::shared_ptr<InstallState> reference = state;
    std::vector<InstallStep> steps(INSTALL_STEPS.begin(), INSTALL_STEPS.end());
    *state->stages.lock() = build_stage_list(INSTALL_STEPS);
    *state->error.lock() = std::nullopt;
    *state->done.lock() = false;
    try {
        std::thread([steps = std::move(steps), reference = std::move(reference),
                     runner = std::move(runner)]() mutable {
            try {
                run_install_stages(std::move(steps), reference, runner);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "install thread ended by a fatal error: %s\n", e.what());
                reference->install_running.store(false);
            }
        }).detach();
    } catch (const std::system_error&) {
        state->install_running.store(false);
        throw;
    }
}

}  // namespace commands
