/*
 * Carries out "close" only. The target label comes from the call's arguments, the host saved by
 * initialize closes that window, and the call resolves with null or is rejected naming the label.
 */
#include "framework/window_plugin.hpp"

#include <nlohmann/json.hpp>

namespace framework {
namespace {

class WindowPlugin final : public Plugin {
public:
    std::string_view name() const override { return "window"; }

    std::expected<void, std::string> initialize(PluginHost& host) override {
        // handle dereferences host_ unchecked, so initialize must run first.
        host_ = &host;
        return {};
    }

    bool handle(PluginCall call) override {
        if (call.command != "close") return false;
        const std::string label = target_label(call);
        // Closing the last window ends the process before any answer could arrive.
        if (host_->close_window(label)) call.call.answer.resolve("null");
        else call.call.answer.reject("window not found: " + label);
        return true;
    }

private:
    static std::string target_label(const PluginCall& call) {
        // With exceptions off, bad JSON parses to a discarded value, which is not an object.
        const auto args = nlohmann::json::parse(call.call.args_json, nullptr, false);
        if (args.is_object()) {
            const auto label = args.find("label");
            if (label != args.end() && label->is_string()) return label->get<std::string>();
        }
        // Arguments "{}", "{\"label\":3}" or unparsable text all target the calling window.
        return call.window_label;
    }

    PluginHost* host_ = nullptr;
};

}  // namespace

std::unique_ptr<Plugin> make_window_plugin() { return std::make_unique<WindowPlugin>(); }

}  // namespace framework
