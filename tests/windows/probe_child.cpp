// A Windows child program for the platform tests. It splits its own command line with
// CommandLineToArgvW, so that it sees its items exactly as a standard Windows program does, and
// does what its first item asks; "crt-argv" prints the items as the C runtime splits them.
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "crt_argv.hpp"

namespace {

std::string utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int needed = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), needed, nullptr, nullptr);
    return out;
}

void write_all(DWORD which, std::string_view data) {
    const HANDLE out = GetStdHandle(which);
    while (!data.empty()) {
        DWORD written = 0;
        if (!WriteFile(out, data.data(), static_cast<DWORD>(data.size()), &written, nullptr)) ExitProcess(90);
        data.remove_prefix(written);
    }
}

std::wstring environment(const wchar_t* name) {
    std::wstring value(32768, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    value.resize(length < value.size() ? length : 0);
    return value;
}

// Each item as UTF-8 followed by a NUL byte.
void print_items(const std::vector<std::wstring>& items, std::size_t from) {
    for (std::size_t i = from; i < items.size(); ++i) {
        write_all(STD_OUTPUT_HANDLE, utf8(items[i]));
        write_all(STD_OUTPUT_HANDLE, std::string_view("\0", 1));
    }
}

// What the child holds: the file behind the handle value `handle` (as the parent wrote it in
// decimal), or "none" when that value is no handle here; and whether it runs inside a job.
std::string state(const std::wstring& handle) {
    const auto value = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::stoull(handle)));
    wchar_t path[32768];
    const DWORD length = GetFinalPathNameByHandleW(value, path, 32768, FILE_NAME_NORMALIZED);
    BOOL in_job = FALSE;
    IsProcessInJob(GetCurrentProcess(), nullptr, &in_job);
    const std::string held = length > 0 && length < 32768 ? utf8(std::wstring_view(path, length)) : "none";
    return "holds:" + held + std::string(1, '\0') + (in_job ? "job:yes" : "job:no") + std::string(1, '\0');
}

int run(const std::vector<std::wstring>& items) {
    if (items.size() < 2) return 64;
    const std::wstring_view mode = items[1];
    if (mode == L"argv") {
        print_items(items, 2);
    } else if (mode == L"crt-argv") {
        print_items(wintest::crt_argv(), 2);
    } else if (mode == L"exit" && items.size() > 2) {
        return std::stoi(items[2]);
    } else if (mode == L"flood" && items.size() > 3) {  // flood <stdout bytes> <stderr bytes>
        write_all(STD_ERROR_HANDLE, std::string(std::stoul(items[3]), 'e'));
        write_all(STD_OUTPUT_HANDLE, std::string(std::stoul(items[2]), 'o'));
    } else if (mode == L"stdin") {
        char c = 0;
        DWORD got = 0;
        const BOOL ok = ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr);
        write_all(STD_OUTPUT_HANDLE, ok && got == 0 ? "eof" : "data");
    } else if (mode == L"whoami") {
        wchar_t self[32768];
        const DWORD length = GetModuleFileNameW(nullptr, self, 32768);
        write_all(STD_OUTPUT_HANDLE, utf8(std::wstring_view(self, length)));
    } else if (mode == L"cwd") {
        wchar_t folder[32768];
        const DWORD length = GetCurrentDirectoryW(32768, folder);
        write_all(STD_OUTPUT_HANDLE, utf8(std::wstring_view(folder, length)));
    } else if (mode == L"console") {
        write_all(STD_OUTPUT_HANDLE, GetConsoleWindow() ? "window" : "none");
    } else if (mode == L"console-state") {
        // Which console the child has: none, or one with that title.
        wchar_t title[1024] = {};
        GetConsoleTitleW(title, 1024);
        write_all(STD_OUTPUT_HANDLE, GetConsoleOutputCP() == 0 ? "none" : "title:" + utf8(title));
    } else if (mode == L"env" && items.size() > 2) {
        write_all(STD_OUTPUT_HANDLE, utf8(environment(items[2].c_str())));
    } else if (mode == L"bytes" && items.size() > 2) {  // bytes <hex>: writes those bytes raw
        std::string bytes;
        for (std::size_t i = 0; i + 1 < items[2].size(); i += 2) {
            bytes.push_back(static_cast<char>(std::stoi(std::wstring(items[2].substr(i, 2)), nullptr, 16)));
        }
        write_all(STD_OUTPUT_HANDLE, bytes);
    } else if (mode == L"signal" && items.size() > 2) {
        // signal <event> <items...>: prints the items to standard output, then sets the event.
        print_items(items, 3);
        const HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, items[2].c_str());
        if (!event || !SetEvent(event)) return 92;
        CloseHandle(event);
    } else if (mode == L"state" && items.size() > 2) {
        write_all(STD_OUTPUT_HANDLE, state(items[2]));
    } else if (mode == L"signal-state" && items.size() > 3) {
        // signal-state <event> <handle>: prints the state, then sets the event.
        write_all(STD_OUTPUT_HANDLE, state(items[3]));
        const HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, items[2].c_str());
        if (!event || !SetEvent(event)) return 92;
        CloseHandle(event);
    } else if (mode == L"hold" && items.size() > 3) {
        // hold <event> <file>: writes its process id into the file, sets the event and waits to
        // be ended (for two minutes at most, so that a failed test leaves nothing behind).
        const std::string id = std::to_string(GetCurrentProcessId());
        const HANDLE file = CreateFileW(items[3].c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        if (file == INVALID_HANDLE_VALUE || !WriteFile(file, id.data(), static_cast<DWORD>(id.size()), &written, nullptr)) return 94;
        CloseHandle(file);
        const HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, items[2].c_str());
        if (!event || !SetEvent(event)) return 92;
        Sleep(120000);
    } else {
        return 65;
    }
    return 0;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** raw = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!raw) return 93;
    std::vector<std::wstring> items(raw, raw + count);
    LocalFree(raw);
    return run(items);
}
