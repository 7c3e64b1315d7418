// Simulated Windows tools for the whole install under Wine. One program answers as
// powershell.exe or node.exe by its own file name; node.exe also plays npm and the product when
// its first item is their script, the way the real command shims start node with a script; as
// stelvane-items.exe it prints its items, each followed by a NUL (see script_items.hpp).
// Every call is appended as one JSON line to calls.jsonl in the folder STELVANE_FAKE_TOOLS_DIR
// names; the files a download serves lie in its "served" sub-folder.
#include <windows.h>

#include <nlohmann/json.hpp>

#include "../../fake_tools/sample_config.hpp"
#include "../crt_argv.hpp"
#include "platform/platform.hpp"
#include "platform/windows/wide_text.hpp"
#include "ps_parse.hpp"
#include "script_items.hpp"
#include "stored_zip.hpp"

namespace {

using Json = nlohmann::json;
using platform::Path;

// The exact command texts that get fixed figures; any other spelling falls through to the later
// branches.
constexpr std::string_view MEMORY_QUERY = "(Get-CimInstance Win32_OperatingSystem).TotalVisibleMemorySize / 1MB";
constexpr std::string_view DISK_QUERY =
    "(Get-CimInstance Win32_LogicalDisk -Filter \"DeviceID='C:'\").FreeSpace / 1GB";
// Only URIs under this prefix are served; what follows the prefix becomes a path under the served
// folder.
constexpr std::string_view RELEASE_BASE = "https://nodejs.org/dist/v22.22.3/";

// Windows PowerShell 5.1 on Chinese Windows writes its errors to a pipe in the console's OEM code
// page, not in UTF-8.
constexpr std::string_view NOT_FOUND_TEXT = "Invoke-WebRequest : 远程服务器返回错误: (404) 未找到。\r\n";

// The first call only measures the converted length and the second fills a string of that length.
std::string in_oem_code_page(std::string_view utf8) {
    const std::wstring wide = platform::windows::to_wide(utf8);
    const int size = static_cast<int>(wide.size());
    const int needed = WideCharToMultiByte(CP_OEMCP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_OEMCP, 0, wide.data(), size, bytes.data(), needed, nullptr, nullptr);
    return bytes;
}

// The exit status plus the text main writes to standard output and standard error.
struct Answer {
    int status = 0;
    std::string out;
    std::string err;
};

// Gives an empty string when the variable is missing or too long for the buffer, since the call
// then returns 0 or a length of at least 32768.
std::string env_text(const wchar_t* name) {
    wchar_t buffer[32768];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
    return length < 32768 ? platform::windows::to_utf8(std::wstring_view(buffer, length)) : std::string();
}

Path home() { return platform::path_from_text(env_text(L"USERPROFILE")); }
Path state_dir() { return platform::path_from_text(env_text(L"STELVANE_FAKE_TOOLS_DIR")); }

// True only when a one-byte read succeeds with nothing read, i.e. standard input is already at its
// end; if input is waiting, this read consumes one byte.
bool stdin_at_eof() {
    char c = 0;
    DWORD got = 0;
    return ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) && got == 0;
}

// Nothing is logged when STELVANE_FAKE_TOOLS_DIR is unset; each call opens calls.jsonl for
// appending, so the lines from successive tool processes follow the order of the calls.
void record(std::string_view tool, const std::vector<std::string>& args, const Json& details = Json::object()) {
    if (state_dir().empty()) return;
    const Json line = {{"tool", tool},
                       {"args", args},
                       {"stdin_at_eof", stdin_at_eof()},
                       {"console_window", GetConsoleWindow() != nullptr},
                       {"details", details}};
    const std::string text = line.dump() + "\n";
    const HANDLE log = CreateFileW((state_dir() / L"calls.jsonl").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                   OPEN_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(log, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(log);
}

bool write_text(const Path& file, std::string_view text) {
    return static_cast<bool>(platform::write_file(file, std::as_bytes(std::span(text))));
}

// Any damage report from the unpacking becomes exit status 1 with a Chinese error; success is the
// default answer with status 0.
Answer unpack(const fake::ExpandCommand& c) {
    if (const auto damage = wintest::unpack_stored_zip(platform::path_from_text(c.path),
                                                       platform::path_from_text(c.destination))) {
        return {1, "", "Expand-Archive: 存档已损坏: " + *damage + "\r\n"};
    }
    return {};
}

Answer powershell(const std::vector<std::string>& args) {
    // Only the form "-NoProfile -Command <text>" is accepted; anything else is logged and fails.
    if (args.size() != 3 || args[0] != "-NoProfile" || args[1] != "-Command") {
        record("powershell", args);
        return {1, "", "powershell: unexpected call\r\n"};
    }
    const std::string& text = args[2];
    if (text == MEMORY_QUERY) {
        record("powershell.memory", args);
        return {0, "15.8735313415527\r\n", ""};
    }
    if (text == DISK_QUERY) {
        record("powershell.disk", args);
        return {0, "250.75390625\r\n", ""};
    }
    if (const auto d = fake::parse_download(text)) {
        record("powershell.download", args, {{"Uri", d->uri}, {"OutFile", d->out_file}});
        if (!d->uri.starts_with(RELEASE_BASE)) return {1, "", "Invoke-WebRequest: 404\r\n"};
        // A URI of RELEASE_BASE followed by "a/b.zip" is served from served\a\b.zip.
        const Path served = state_dir() / L"served" / platform::path_from_text(d->uri.substr(RELEASE_BASE.size()));
        // A missing file is reported like Windows PowerShell's 404 error, in the OEM code page, so
        // the wizard has to decode that text.
        if (!platform::entry_exists(served)) return {1, "", in_oem_code_page(NOT_FOUND_TEXT)};
        // FALSE lets the copy overwrite an existing OutFile.
        if (!CopyFileW(served.c_str(), platform::path_from_text(d->out_file).c_str(), FALSE)) {
            return {1, "", "Invoke-WebRequest: " + platform::last_os_error().message + "\r\n"};
        }
        return {};
    }
    if (const auto e = fake::parse_expand(text)) {
        record("powershell.unpack", args, {{"Path", e->path}, {"DestinationPath", e->destination}});
        return unpack(*e);
    }
    if (const auto s = fake::parse_shortcut(text)) {
        // The shortcut is saved as a JSON text of its properties instead of a real shortcut, so
        // tests can read what was asked for.
        const Json link = {{"TargetPath", s->target_path},
                           {"Description", s->description},
                           {"WorkingDirectory", s->working_directory},
                           {"IconLocation", s->icon_location}};
        record("powershell.shortcut", args, {{"ShortcutPath", s->shortcut_path}});
        if (!write_text(platform::path_from_text(s->shortcut_path), link.dump())) {
            return {1, "", "CreateShortcut: 无法保存快捷方式\r\n"};
        }
        return {};
    }
    record("powershell.other", args);
    return {1, "", "powershell: unknown command\r\n"};
}

Answer npm(const std::vector<std::string>& a) {
    // "config set registry <url>" writes .npmrc in the user's home folder.
    if (a.size() == 4 && a[0] == "config" && a[1] == "set" && a[2] == "registry") {
        record("npm.config", a);
        if (!write_text(home() / L".npmrc", "registry=" + a[3] + "\n")) return {1, "", "npm ERR! .npmrc\r\n"};
        return {};
    }
    // "install -g stelvane --prefix <folder>" places the package script and a stelvane.cmd shim
    // under that folder.
    if (a.size() == 5 && a[0] == "install" && a[1] == "-g" && a[2] == "stelvane" && a[3] == "--prefix") {
        record("npm.install", a);
        const Path prefix = platform::path_from_text(a[4]);
        std::error_code ec;
        std::filesystem::create_directories(prefix / L"node_modules" / L"stelvane", ec);
        const bool placed =
            !ec && write_text(prefix / L"node_modules" / L"stelvane" / L"stelvane.mjs", "") &&
            write_text(prefix / L"stelvane.cmd", "@node.exe node_modules\\stelvane\\stelvane.mjs\r\n");
        if (!placed) return {1, "", "npm ERR! cannot place the shim\r\n"};
        return {0, "\nadded 1 package in 1s\n", ""};
    }
    record("npm.other", a);
    return {1, "", "npm ERR! unknown command\r\n"};
}

Answer stelvane(const std::vector<std::string>& a) {
    // "onboard" writes the sample configuration to .stelvane\stelvane.json in the home folder.
    if (!a.empty() && a[0] == "onboard") {
        record("stelvane.onboard", a);
        std::error_code ec;
        std::filesystem::create_directories(home() / L".stelvane", ec);
        if (!write_text(home() / L".stelvane" / L"stelvane.json", fake_tools::SAMPLE_CONFIG)) return {1, "", "onboard failed\r\n"};
        return {};
    }
    if (a.size() == 2 && a[0] == "gateway" && a[1] == "install") {
        record("stelvane.gateway", a);
        return {};
    }
    record("stelvane.other", a);
    return {1, "", "stelvane: unknown command\r\n"};
}

Answer node(std::vector<std::string> a) {
    // Matching on the end of the first item lets a full script path match.
    const auto script = [&](std::string_view name) { return !a.empty() && a[0].ends_with(name); };
    // A fixture script names only itself (see script_items.hpp); the items are the wizard's.
    if (a.size() == 1 && (script("npm-cli.js") || script("stelvane.mjs"))) {
        // When only the script was given, the wizard's items from script_items are appended after
        // it.
        if (auto items = wintest::script_items()) a.insert(a.end(), items->begin(), items->end());
    }
    // The script item is dropped, so npm and stelvane see only their own items.
    if (script("npm-cli.js")) return npm({a.begin() + 1, a.end()});
    if (script("stelvane.mjs")) return stelvane({a.begin() + 1, a.end()});
    record("node", a);
    // Reports the same version that RELEASE_BASE serves.
    if (a.size() == 1 && a[0] == "--version") return {0, "v22.22.3\n", ""};
    return {};
}

void write_all(DWORD which, std::string_view data) {
    DWORD written = 0;
    WriteFile(GetStdHandle(which), data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
}

}  // namespace

int main() {
    // Splits the command line the way the universal C runtime does; item 0, the program itself, is
    // skipped.
    const std::vector<std::wstring> wide = wintest::crt_argv();
    std::vector<std::string> args;
    for (std::size_t i = 1; i < wide.size(); ++i) args.push_back(platform::windows::to_utf8(wide[i]));
    wchar_t file[32768];
    const DWORD length = GetModuleFileNameW(nullptr, file, 32768);
    // The tool to play is chosen by this program's own file name, compared without case.
    const std::wstring name = Path(std::wstring(file, length)).filename().native();
    Answer answer;
    if (_wcsicmp(name.c_str(), L"stelvane-items.exe") == 0) {
        // Echoes each item followed by a NUL, so items containing spaces or quotes can be told
        // apart.
        for (const std::string& arg : args) answer.out += arg + std::string(1, '\0');
    } else if (_wcsicmp(name.c_str(), L"powershell.exe") == 0) {
        answer = powershell(args);
    } else if (_wcsicmp(name.c_str(), L"node.exe") == 0) {
        answer = node(args);
    } else {
        // An unknown name is still logged and exits with status 127.
        record("unknown", args);
        answer = {127, "", "fake tool: no tool of this name\r\n"};
    }
    // Standard output is written before standard error, then the answer's status becomes the exit
    // code.
    write_all(STD_OUTPUT_HANDLE, answer.out);
    write_all(STD_ERROR_HANDLE, answer.err);
    return answer.status;
}
