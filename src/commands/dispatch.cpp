/*
 * Routes the page's three known commands. Any other name returns false so that the caller can
 * handle it. Each known command is answered from a task spawned on the runtime. That task looks up
 * the shared install state, then either starts the install or replies with the serialized status.
 */
#include "commands/dispatch.hpp"

#include "commands/install_thread.hpp"
#include "commands/launch.hpp"
#include "installer/steps.hpp"

namespace commands {
namespace {

enum class Command { get_status, start_install, launch_main_program, other };

// Exact, case-sensitive: a name that differs in any byte is some other command.
Command match(std::string_view name) {
    if (name == "get_status") return Command::get_status;
    if (name == "start_install") return Command::start_install;
    if (name == "launch_main_program") return Command::launch_main_program;
    return Command::other;
}

}  // namespace

bool dispatch_command(framework::AppHandle& app, framework::PageCall call) {
    const Command command = match(call.command);
    if (command == Command::other) return false;
    // launch_main_program runs on the calling thread before the task is spawned. The page then
    // gets the status reply, just as for get_status.
    if (command == Command::launch_main_program) launch_main_program();

    const framework::StateRegistry& registry = app.state;
    // The task takes ownership of the call, so the answer is sent from the task after
    // dispatch_command has already returned true.
    app.runtime.spawn([command, &registry, call = std::move(call)]() mutable {
        const SharedInstallState* state = registry.get<SharedInstallState>();
        if (!state) {
            call.answer.reject("state not managed for field `state` on command `" + call.command + "`");
            return;
        }
        if (command == Command::start_install) {
            start_install(*state, installer::run_step);
            // The reply is JSON null, sent once start_install returns.
            call.answer.resolve("null");
            return;
        }
        auto json = serialize_status_reply(get_status(**state));
        if (json) call.answer.resolve(std::move(*json));
        else call.answer.reject(std::move(json.error()));
    });
    return true;
}

}  // namespace commands
