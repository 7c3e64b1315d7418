/*
 * Registers a plugin named "shell" that knows five command names and rejects each with a refusal
 * naming it. Any other command returns false, leaving the call unanswered.
 */
#include "framework/shell_plugin.hpp"

#include <array>
#include <string>

namespace framework {
namespace {

constexpr std::array<std::string_view, 5> COMMANDS{"execute", "kill", "open", "spawn", "stdin_write"};

class ShellPlugin final : public Plugin {
public:
    std::string_view name() const override { return "shell"; }

    std::expected<void, std::string> initialize(PluginHost&) override { return {}; }

    bool handle(PluginCall call) override {
        bool known = false;
        for (std::string_view command : COMMANDS) known = known || command == call.command;
        if (!known) return false;
        // For "kill" the rejection reads "kill is not permitted: the shell plugin's scope allows
        // nothing".
        call.call.answer.reject(std::string(call.command) +
                                " is not permitted: the shell plugin's scope allows nothing");
        return true;
    }
};

}  // namespace

std::unique_ptr<Plugin> make_shell_plugin() { return std::make_unique<ShellPlugin>(); }

}  // namespace framework
