#pragma once
// What every simulated Windows tool shares: the call log the tests read and the answers the tests
// configure. Both live in the folder named by STELVANE_FAKE_TOOLS_DIR; without it a tool logs
// nothing and gives its default answer.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace fake {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct Invocation {
    std::string argv0;              // as the caller passed it
    std::string program;            // file name of argv0, e.g. "npm.cmd"
    std::vector<std::string> args;  // argv[1..]
};

// How a tool answers one kind of call. A test overrides any member through
// <state dir>/answers/<action>.json; members it leaves out keep the tool's defaults.
struct Answer {
    int exit_status = 0;
    std::string out;
    std::string err;
    Json extra = Json::object();  // members the tool reads for its own action
};

std::optional<fs::path> state_dir();

// The configured answer for `action` ("powershell.memory", ...), on top of `defaults`.
Answer answer_for(std::string_view action, Answer defaults);

// Appends one JSON line describing this call: program, argv0, args, action, stdin state, whether
// the tool leads its own session, working folder, PATH, and `details` (what the tool understood).
void record_call(const Invocation& call, std::string_view action, const Json& details = Json::object());

// Writes the answer's two streams and gives its exit status.
int finish(const Answer& answer);

// Fails the call with `message` on standard error and exit status 1.
int fail(std::string_view message);

std::string env_text(const char* name);

// Whole-file helpers; false on any failure.
std::optional<std::string> read_whole_file(const fs::path& path);
bool write_whole_file(const fs::path& path, std::string_view bytes);

}  // namespace fake
