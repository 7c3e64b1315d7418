#include "commands/dispatch.hpp"

#include "commands/install_thread.hpp"
#include "commands/launch.hpp"
#include "installer/steps.hpp"

namespace commands {
namespace {

enum class Command { get_status, start_install, launch_main_program, other };

Command match(std::string_view name) {
    switch (name.size()) {
        case 10: return name == "get_status" ? Command::get_status : Command::other;
        case 13: return name == "start_install" ? Command::start_install : Command::other;
        case 19: return name == "launch_main_program" ? Command::launch_main_program : Command::other;
        default: return Command::other;
    }
}

}  // namespace

bool dispatch_command(framework::AppHandle& app, framework::PageCall call) {
    const Command command = match(call.command);
    if (command == Command::other) return false;
    if (command == Command::launch_main_program) launch_main_program();

    const framework::StateRegistry& registry = app.state;
    app.runtime.spawn([command, &registry, call = std::move(call)]() mutable {
        const SharedInstallState* state = registry.get<SharedInstallState>();
        if (!state) {
            call.answer.reject("state not managed for field `state` on command `" + call.command + "`");
            return;
        }
        if (command == Command::start_install) {
            start_install(*state, installer::run_step);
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
