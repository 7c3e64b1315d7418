/*
 * Sets up the simulated tools for one test and talks to them only through files in the state
 * folder: answers/<action>.json and downloads.json are written here for the tools to read, and
 * calls.jsonl is read back as the log of what they were asked. The constructor points PATH at a
 * bin folder of symlinks to one multi-call program, so each link answers under its own name. The
 * two ScopedEnv members put PATH and the state variable back when the object is destroyed.
 */
#include "support/fake_tools.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "support/temp_home.hpp"

namespace test_support {

// Both paths come from values compiled into the test build, not from the environment.
fs::path fake_tools_bin_dir() { return STELVANE_FAKE_TOOLS_BIN_DIR; }
fs::path fake_tool_program() { return STELVANE_FAKE_TOOL_PROGRAM; }

std::vector<std::string> FakeTools::all_tool_names() {
    return {"cmd", "powershell", "node", "npm.cmd", "stelvane.cmd"};
}

FakeTools::FakeTools(const fs::path& state_dir, const std::vector<std::string>& names)
    : state_dir_(state_dir),
      bin_dir_(state_dir / "bin"),
      state_env_("STELVANE_FAKE_TOOLS_DIR", state_dir.string()),
      path_env_("PATH", (state_dir / "bin").string()) {
    // The folders exist before PATH is used, because the ScopedEnv members were set in the
    // initializer list, ahead of this body.
    fs::create_directories(state_dir_ / "answers");
    fs::create_directories(bin_dir_);
    // create_symlink throws when the link already exists, so a repeated name in `names` or a
    // reused state_dir with a filled bin folder fails here.
    for (const auto& name : names) fs::create_symlink(fake_tool_program(), bin_dir_ / name);
}

void FakeTools::answer(std::string_view action, const Reply& reply, const Json& extra) const {
    // Fields from `extra` go in first and are then overwritten by exit, stdout and stderr when the
    // names clash. The whole file is rewritten, so the latest answer for an action replaces
    // earlier ones.
    Json j = extra;
    j["exit"] = reply.exit;
    j["stdout"] = reply.out;
    j["stderr"] = reply.err;
    write_text(state_dir_ / "answers" / (std::string(action) + ".json"), j.dump(2));
}

void FakeTools::update_downloads(const std::string& url, const Json& entry) const {
    fs::path table_file = state_dir_ / "downloads.json";
    // Read, change, write: a missing table starts empty, and an entry for the same url is replaced
    // whole, so serve after serve_failure drops the exit and partial_bytes fields.
    Json table = fs::exists(table_file) ? Json::parse(read_text(table_file)) : Json::object();
    table[url] = entry;
    write_text(table_file, table.dump(2));
}

void FakeTools::serve(const std::string& url, const fs::path& file) const {
    update_downloads(url, {{"file", file.string()}});
}

void FakeTools::serve_failure(const std::string& url, int exit, const std::string& err,
                              const fs::path& file, std::size_t partial_bytes) const {
    update_downloads(url, {{"file", file.string()}, {"exit", exit}, {"stderr", err},
                           {"partial_bytes", partial_bytes}});
}

std::vector<ToolCall> FakeTools::calls() const {
    std::vector<ToolCall> result;
    fs::path log = state_dir_ / "calls.jsonl";
    // No log yet, or one removed by clear_calls, gives an empty list instead of an error.
    if (!fs::exists(log)) return result;
    std::istringstream lines(read_text(log));
    for (std::string line; std::getline(lines, line);) {
        Json j = Json::parse(line);
        ToolCall c;
        // at() throws on a missing key, so a log line without any of these fields stops the test
        // instead of yielding a default.
        c.program = j.at("program");
        c.argv0 = j.at("argv0");
        c.action = j.at("action");
        c.args = j.at("args").get<std::vector<std::string>>();
        c.stdin_at_eof = j.at("stdin_at_eof");
        c.new_session = j.at("new_session");
        c.cwd = j.at("cwd");
        c.path_env = j.at("path_env");
        c.details = j.at("details");
        result.push_back(std::move(c));
    }
    return result;
}

// Keeps the log order and compares the whole action name.
std::vector<ToolCall> FakeTools::calls_of(std::string_view action) const {
    std::vector<ToolCall> all = calls();
    std::vector<ToolCall> picked;
    for (auto& c : all) {
        if (c.action == action) picked.push_back(std::move(c));
    }
    return picked;
}

void FakeTools::clear_calls() const {
    std::error_code ec;
    // The error_code form makes clearing an absent log a no-op instead of a throw.
    fs::remove(state_dir_ / "calls.jsonl", ec);
}

void install_tool_copy(const fs::path& file) {
    // A small script rather than a copy of the program keeps fixture archives small; it hands
    // its own path on as argv[0], so the tool still goes by the script's file name.
    std::string program = fake_tool_program().string();
    std::string quoted = "'";
    // Each single quote becomes '\'' so bash reads the path literally; for example /a/it's becomes
    // '/a/it'\''s'.
    for (char c : program) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    write_text(file, "#!/bin/bash\nexec -a \"$0\" " + quoted + " \"$@\"\n");
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

}  // namespace test_support
