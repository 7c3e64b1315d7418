#pragma once
// Puts the simulated Windows tools on PATH for one test, configures their answers and reads the
// log of every call they received. See tests/fake_tools/README.md for what each tool does.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/scoped_env.hpp"

namespace test_support {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// One logged call.
struct ToolCall {
    std::string program;  // the name the tool was started as, e.g. "npm.cmd"
    std::string argv0;    // as the caller passed it (a full path when run by path)
    std::string action;   // e.g. "powershell.download"
    std::vector<std::string> args;
    bool stdin_at_eof = false;
    bool new_session = false;  // the tool leads a session of its own (no console window)
    std::string cwd;
    std::string path_env;
    Json details;  // what the tool understood, e.g. {"Uri": ..., "OutFile": ...}
};

struct Reply {
    int exit = 0;
    std::string out;
    std::string err;
};

// The folder with all simulated tools in the build tree, and the multi-call program itself.
fs::path fake_tools_bin_dir();
fs::path fake_tool_program();

class FakeTools {
public:
    // PATH becomes a folder holding only the named tools (all of them by default), and the tools
    // keep their log and answers in `state_dir`, which is created.
    explicit FakeTools(const fs::path& state_dir,
                       const std::vector<std::string>& names = all_tool_names());
    FakeTools(const FakeTools&) = delete;
    FakeTools& operator=(const FakeTools&) = delete;

    static std::vector<std::string> all_tool_names();

    const fs::path& bin_dir() const { return bin_dir_; }
    const fs::path& state_dir() const { return state_dir_; }

    // How the tool answers `action` from now on; `extra` adds action-specific members.
    void answer(std::string_view action, const Reply& reply, const Json& extra = Json::object()) const;
    // Invoke-WebRequest of `url` copies `file` to -OutFile.
    void serve(const std::string& url, const fs::path& file) const;
    // Invoke-WebRequest of `url` fails with `exit` and `err`, first writing the first
    // `partial_bytes` bytes of `file` to -OutFile when asked to.
    void serve_failure(const std::string& url, int exit, const std::string& err,
                       const fs::path& file = {}, std::size_t partial_bytes = 0) const;

    std::vector<ToolCall> calls() const;
    std::vector<ToolCall> calls_of(std::string_view action) const;
    void clear_calls() const;

private:
    void update_downloads(const std::string& url, const Json& entry) const;

    fs::path state_dir_;
    fs::path bin_dir_;
    ScopedEnv state_env_;
    ScopedEnv path_env_;
};

// Makes `file` an executable that runs the multi-call program under the file's own name, so that
// it answers as the tool that name says (e.g. a `node` inside the private runtime folder).
void install_tool_copy(const fs::path& file);

}  // namespace test_support
