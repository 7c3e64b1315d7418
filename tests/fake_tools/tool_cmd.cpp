/*
 * Simulates cmd, node and npx by exact argument matching. Each recognised form is logged under its
 * own action name and answered with a built-in default that a test may override through
 * answer_for.
 */
#include "tools.hpp"

namespace fake {

int run_cmd(const Invocation& call) {
    const auto& a = call.args;
    if (a.size() == 2 && a[0] == "/c" && a[1] == "ver") {
        record_call(call, "cmd.ver");
        return finish(answer_for("cmd.ver", {0, "\r\nMicrosoft Windows [Version 10.0.22631.4460]\r\n", ""}));
    }
    // Everything after "start" is logged as the start list, so "/c start foo bar" records
    // ["foo","bar"].
    if (a.size() >= 3 && a[0] == "/c" && a[1] == "start") {
        Json details = {{"start", std::vector<std::string>(a.begin() + 2, a.end())}};
        record_call(call, "cmd.start", details);
        return finish(answer_for("cmd.start", {}));
    }
    record_call(call, "cmd.other");
    // Echoes the last argument in the error, so "cmd /c dir" reports 'dir' as not recognized. With
    // no arguments it quotes an empty name.
    return finish(answer_for("cmd.other",
                             {1, "", "'" + (a.empty() ? std::string() : a.back()) +
                                         "' is not recognized as an internal or external command.\r\n"}));
}

int run_node(const Invocation& call) {
    if (call.args.size() == 1 && call.args[0] == "--version") {
        record_call(call, "node.version");
        return finish(answer_for("node.version", {0, "v20.18.0\n", ""}));
    }
    record_call(call, "node.other");
    return finish(answer_for("node.other", {}));
}

int run_npx(const Invocation& call) {
    record_call(call, "npx.other");
    return finish(answer_for("npx.other", {}));
}

}  // namespace fake
