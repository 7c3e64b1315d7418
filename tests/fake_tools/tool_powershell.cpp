// powershell -NoProfile -Command <text>: the two CIM queries, the download, the unpack and the
// shortcut script, each recognised by its exact form.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "ps_parse.hpp"
#include "tools.hpp"

// The current environment, passed unchanged to the spawned helper.
extern char** environ;

namespace fake {

namespace {

struct ChildResult {
    int exit_status = -1;
    std::string output;  // standard output and error together
};

// Runs a helper program (unzip) with its two output streams in one pipe.
std::optional<ChildResult> run_helper(std::vector<std::string> argv) {
    int pipe_fds[2];
    // Both ends close on exec, so the child keeps only the dup2 copies on its stdout and stderr.
    // The parent must close its write end before reading, or the read would never see end of
    // input.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    std::vector<char*> raw;
    for (auto& item : argv) raw.push_back(item.data());
    raw.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn uses raw[0] as a path without searching PATH, so the helper has to be named by
    // its path.
    int rc = ::posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    // If the spawn fails there is no child to wait for, so only the read end is closed.
    if (rc != 0) {
        ::close(pipe_fds[0]);
        return std::nullopt;
    }
    ChildResult result;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (n > 0) {
            result.output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A death by signal maps to 128 plus the signal number, for example 137 for signal 9.
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Invoke-WebRequest: copies the fixture configured for the address in downloads.json.
int download(const Invocation& call, const DownloadCommand& c) {
    record_call(call, "powershell.download", {{"Uri", c.uri}, {"OutFile", c.out_file}});
    // A missing state folder, a missing downloads.json or an unparsable table all leave no entry
    // for the address, which leads to the 404 failure below.
    Json table = Json::object();
    if (auto dir = state_dir()) {
        if (auto text = read_whole_file(*dir / "downloads.json")) table = Json::parse(*text, nullptr, false);
    }
    if (!table.is_object() || !table.contains(c.uri)) {
        return fail("Invoke-WebRequest : 远程服务器返回错误: (404) 未找到。\r\n    + FullyQualifiedErrorId : WebCmdletWebResponseException");
    }
    // Entry members are exit (default 0) and file (the fixture path, where empty means an empty
    // download), plus partial_bytes and stderr, which are used only when exit is nonzero.
    const Json& entry = table[c.uri];
    int status = entry.value("exit", 0);
    std::string source = entry.value("file", std::string());
    std::optional<std::string> bytes = source.empty() ? std::optional<std::string>("")
                                                       : read_whole_file(source);
    if (!bytes) return fail("fake powershell: cannot read the fixture " + source);
    if (status != 0) {
        // On failure the first partial_bytes of the fixture are left at the output path, for
        // example 10 bytes of a 100-byte fixture. A count past the end writes the whole fixture.
        auto partial = entry.value("partial_bytes", std::size_t{0});
        if (partial > 0) write_whole_file(c.out_file, std::string_view(*bytes).substr(0, partial));
        return finish({status, "", entry.value("stderr", std::string("Invoke-WebRequest : 无法连接到远程服务器")), {}});
    }
    if (!write_whole_file(c.out_file, *bytes)) {
        return fail("Invoke-WebRequest : 未能找到路径“" + c.out_file + "”的一部分。");
    }
    // A successful download writes nothing to either output stream.
    return 0;
}

// Expand-Archive: unpacks the zip for real.
int expand(const Invocation& call, const ExpandCommand& c) {
    record_call(call, "powershell.unpack", {{"Path", c.path}, {"DestinationPath", c.destination}});
    Answer configured = answer_for("powershell.unpack", {});
    // A configured failure returns before unzip runs, so the destination is left untouched.
    if (configured.exit_status != 0) return finish(configured);
    std::error_code ec;
    if (!fs::is_regular_file(c.path, ec)) {
        return fail("Expand-Archive : 路径“" + c.path + "”不存在或不是有效的文件系统路径。");
    }
    // -o overwrites existing files without asking and -q quiets unzip's listing. On failure its
    // combined output is appended to the error message.
    auto result = run_helper({STELVANE_UNZIP_PROGRAM, "-o", "-q", c.path, "-d", c.destination});
    if (!result) return fail("fake powershell: cannot start unzip");
    if (result->exit_status != 0) {
        return fail("Expand-Archive : 文件“" + c.path + "”不是有效的 zip 存档。\r\n" + result->output);
    }
    return finish(configured);
}

// The shortcut script: writes the shortcut's four properties as JSON at the shortcut path.
int shortcut(const Invocation& call, const std::optional<ShortcutScript>& script) {
    if (!script) {
        record_call(call, "powershell.shortcut", {{"parsed", false}});
        return fail("fake powershell: the shortcut script is not in the expected seven-line form");
    }
    Json record = {
        {"TargetPath", script->target_path},
        {"Description", script->description},
        {"WorkingDirectory", script->working_directory},
        {"IconLocation", script->icon_location},
    };
    // The log also gets the shortcut path, while the written file holds only the four properties,
    // pretty-printed with a two-space indent.
    Json details = record;
    details["ShortcutPath"] = script->shortcut_path;
    details["parsed"] = true;
    record_call(call, "powershell.shortcut", details);
    Answer configured = answer_for("powershell.shortcut", {});
    // A configured failure is still logged but writes no file.
    if (configured.exit_status != 0) return finish(configured);
    if (!write_whole_file(script->shortcut_path, record.dump(2) + "\n")) {
        return fail("Exception calling \"Save\" with \"0\" argument(s): \"无法保存快捷方式 " +
                    script->shortcut_path + "\"");
    }
    return finish(configured);
}

}  // namespace

int run_powershell(const Invocation& call) {
    const auto& a = call.args;
    // Any other argument shape is logged as powershell.other and fails.
    if (a.size() != 3 || a[0] != "-NoProfile" || a[1] != "-Command") {
        record_call(call, "powershell.other");
        return fail("fake powershell: expected -NoProfile -Command <text>");
    }
    const std::string& text = a[2];
    if (text == MEMORY_QUERY) {
        record_call(call, "powershell.memory");
        return finish(answer_for("powershell.memory", {0, "15.8735313415527\r\n", ""}));
    }
    if (text == DISK_QUERY) {
        record_call(call, "powershell.disk");
        return finish(answer_for("powershell.disk", {0, "250.75390625\r\n", ""}));
    }
    if (auto c = parse_download(text)) return download(call, *c);
    if (auto c = parse_expand(text)) return expand(call, *c);
    // Download and unpack are tried first. Any remaining text that mentions WScript.Shell is
    // treated as a shortcut script, so a malformed one is logged as an unparsed shortcut, not as
    // an unsupported command.
    if (looks_like_shortcut(text)) return shortcut(call, parse_shortcut(text));
    record_call(call, "powershell.other");
    return fail("fake powershell: unsupported command text: " + text);
}

}  // namespace fake
