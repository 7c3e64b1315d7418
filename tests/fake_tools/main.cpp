// One program, many names: the simulated Windows tools are links to this file, and the name it
// was started under picks the tool.

#include <string>
#include <string_view>

#include "tools.hpp"

namespace {

using Tool = int (*)(const fake::Invocation&);

Tool tool_named(std::string_view name) {
    if (name == "cmd" || name == "cmd.exe") return fake::run_cmd;
    if (name == "powershell" || name == "powershell.exe") return fake::run_powershell;
    if (name == "node" || name == "node.exe") return fake::run_node;
    if (name == "npm.cmd") return fake::run_npm;
    if (name == "npx.cmd") return fake::run_npx;
    if (name == "stelvane.cmd") return fake::run_stelvane;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    fake::Invocation call;
    call.argv0 = argc > 0 ? argv[0] : "";
    call.program = fake::fs::path(call.argv0).filename().string();
    for (int i = 1; i < argc; ++i) call.args.emplace_back(argv[i]);

    Tool tool = tool_named(call.program);
    if (!tool) {
        fake::record_call(call, "unknown-tool");
        fake::fail("fake tool: no simulated tool is called " + call.program);
        return 127;
    }
    return tool(call);
}
