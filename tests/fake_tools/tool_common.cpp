/*
 * Shared plumbing for the simulated tools. It finds the state folder from the environment, appends
 * one JSON line per call to calls.jsonl there, and reads per-action answer overrides from its
 * answers subfolder. A tool calls record_call, then answer_for with its defaults, then finish to
 * print the answer and return its exit status.
 */
#include "tool_common.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace fake {

namespace {

// True only when reading standard input gives the end of input at once, as the null device does.
bool stdin_at_end() {
    // A zero timeout makes poll only check, and POLLNVAL means standard input is closed, which
    // counts as not at end. When poll reports readiness, one byte is read and a result of 0 means
    // end of input; a byte that is read is consumed.
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1 || (p.revents & POLLNVAL) != 0) return false;
    char byte = 0;
    return ::read(STDIN_FILENO, &byte, 1) == 0;
}

std::string dump_line(const Json& j) {
    // Produces single-line output and replaces invalid UTF-8 instead of throwing, so each call
    // stays one JSON line whatever its arguments.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string env_text(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::optional<fs::path> state_dir() {
    std::string dir = env_text("STELVANE_FAKE_TOOLS_DIR");
    if (dir.empty()) return std::nullopt;
    return fs::path(dir);
}

std::optional<std::string> read_whole_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return bytes;
}

bool write_whole_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

Answer answer_for(std::string_view action, Answer defaults) {
    auto dir = state_dir();
    if (!dir) return defaults;
    auto text = read_whole_file(*dir / "answers" / (std::string(action) + ".json"));
    if (!text) return defaults;
    // Parsing without exceptions gives a discarded value on bad JSON, which fails the object
    // check, so a malformed file also exits with 120.
    Json j = Json::parse(*text, nullptr, false);
    if (!j.is_object()) {
        std::cerr << "fake tool: answers/" << action << ".json is not a JSON object\n";
        std::exit(120);
    }
    // Only the members present override the defaults: {"exit": 2} keeps the default stdout and
    // stderr. Every other member goes into extra.
    Answer a = std::move(defaults);
    if (j.contains("exit")) a.exit_status = j["exit"].get<int>();
    if (j.contains("stdout")) a.out = j["stdout"].get<std::string>();
    if (j.contains("stderr")) a.err = j["stderr"].get<std::string>();
    for (auto& [key, value] : j.items()) {
        if (key != "exit" && key != "stdout" && key != "stderr") a.extra[key] = value;
    }
    return a;
}

void record_call(const Invocation& call, std::string_view action, const Json& details) {
    auto dir = state_dir();
    if (!dir) return;
    std::error_code ec;
    // new_session is true when this process leads its own session, as after setsid. cwd is empty
    // if the working folder cannot be read.
    Json line = {
        {"program", call.program},
        {"argv0", call.argv0},
        {"args", call.args},
        {"action", action},
        {"stdin_at_eof", stdin_at_end()},
        {"new_session", ::getsid(0) == ::getpid()},
        {"cwd", fs::current_path(ec).string()},
        {"path_env", env_text("PATH")},
        {"details", details},
    };
    std::string bytes = dump_line(line) + "\n";
    // One write on an O_APPEND descriptor keeps lines whole when several tools log at once.
    std::string log = (*dir / "calls.jsonl").string();
    int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::cerr << "fake tool: cannot append to " << log << "\n";
        std::exit(121);
    }
    ::close(fd);
}

int finish(const Answer& answer) {
    std::cout << answer.out << std::flush;
    std::cerr << answer.err << std::flush;
    return answer.exit_status;
}

int fail(std::string_view message) {
    std::cerr << message << "\n" << std::flush;
    return 1;
}

}  // namespace fake
