/*
 * Implements the Windows test helpers with Win32 calls and std::filesystem. It makes numbered
 * scratch folders under the temporary folder, reads environment variables and changes them for a
 * scope, and finds and copies the probe child. It also starts a program with an exact command line
 * and collects its output through a file.
 */
#include "test_support.hpp"

#include <windows.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace wintest {

// Tries folder names numbered upward from the process id until create_directory makes a new one,
// so it never reuses a folder that another run left or holds.
ScratchDir::ScratchDir() {
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    // GetTempPathW returns 0 only on failure.
    if (length == 0) throw std::runtime_error("GetTempPathW failed");
    const Path base = Path(std::wstring(temp, length)) / L"测试 目录";
    std::filesystem::create_directories(base);
    for (unsigned n = GetCurrentProcessId();; ++n) {
        path = base / (L"运行 " + std::to_wstring(n));
        if (std::filesystem::create_directory(path)) break;
    }
}

// Errors are collected in ignored, so the destructor does not throw if the folder cannot be fully
// removed.
ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// 32768 wide characters is the largest size a variable can have, so one call always fits. The last
// error is cleared first because a length of 0 is also returned for a variable that exists with no
// text; only ERROR_ENVVAR_NOT_FOUND counts as absent.
std::optional<std::wstring> environment(const wchar_t* name) {
    std::wstring value(32768, L'\0');
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    value.resize(length);
    return value;
}

// The member initialiser reads the old value before the constructor sets the new one. Passing
// nullopt hands SetEnvironmentVariableW a null pointer, which removes the variable.
ScopedEnv::ScopedEnv(const wchar_t* name, std::optional<std::wstring> value)
    : name_(name), old_(environment(name)) {
    SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
}

ScopedEnv::~ScopedEnv() { SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }

// Locates the probe in the same folder as the running test program's own executable.
Path probe_child() {
    wchar_t self[32768];
    const DWORD length = GetModuleFileNameW(nullptr, self, 32768);
    return Path(std::wstring(self, length)).parent_path() / L"probe_child.exe";
}

void copy_probe(const Path& to) {
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(probe_child(), to, std::filesystem::copy_options::overwrite_existing);
}

void write_text(const Path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write a test file");
}

// Standard output and standard error share one inheritable file in a scratch folder, and the
// folder is removed on return after the file has been read. The parent closes its handle right
// after CreateProcessW, so the child holds the only one. The file is read only after the child has
// exited. command_line is taken by value because CreateProcessW may write into the buffer it is
// given.
std::string run_command_line(const Path& application, std::wstring command_line) {
    const ScratchDir dir;
    const Path output = dir.path / L"stdout";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE file = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create the output file");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = file;
    startup.hStdError = file;
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &info);
    CloseHandle(file);
    if (!started) throw std::runtime_error("CreateProcessW failed");
    WaitForSingleObject(info.hProcess, INFINITE);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    std::ifstream in(output, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Wine's ntdll exports wine_get_version, and Windows' ntdll does not.
bool under_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Each NUL ends an item, and a final piece without a NUL is kept as an item too; empty output
// gives no items. Example: "a\0\0b" gives "a", "", "b", while "a\0" gives only "a".
std::vector<std::string> split_items(std::string_view output) {
    std::vector<std::string> items;
    while (!output.empty()) {
        const std::size_t end = output.find('\0');
        items.emplace_back(output.substr(0, end));
        if (end == std::string_view::npos) break;
        output.remove_prefix(end + 1);
    }
    return items;
}

}  // namespace wintest
