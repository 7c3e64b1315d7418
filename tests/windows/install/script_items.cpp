/*
 * Recovers the items that started a script by reading the parent process's command line out of its
 * memory: this process's basic information gives the parent's id, the parent's basic information
 * gives its PEB, the PEB points to its process parameters, and those hold the command line.
 * script_items then runs the system cmd.exe on the same switches with stelvane-items.exe from the
 * system folder in place of the script, so cmd expands the rest of the line once, and split_items
 * turns the printed items back into a vector.
 */
#include "script_items.hpp"

#include <windows.h>
#include <winternl.h>

#include "platform/platform.hpp"
#include "test_support.hpp"

namespace wintest {
namespace {

using QueryProcess = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);

QueryProcess query_process() {
    return reinterpret_cast<QueryProcess>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
}

template <typename T>
bool read_from(HANDLE process, const void* address, T& into) {
    SIZE_T got = 0;
    return ReadProcessMemory(process, address, &into, sizeof into, &got) && got == sizeof into;
}

std::optional<std::wstring> parent_command_line() {
    PROCESS_BASIC_INFORMATION own{};
    // A negative NTSTATUS means failure; InheritedFromUniqueProcessId is the id of the process
    // that created this one.
    if (query_process()(GetCurrentProcess(), ProcessBasicInformation, &own, sizeof own, nullptr) < 0) return {};
    const HANDLE parent = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE,
                                      static_cast<DWORD>(own.InheritedFromUniqueProcessId));
    if (!parent) return {};
    std::optional<std::wstring> line;
    PROCESS_BASIC_INFORMATION info{};
    PEB peb{};
    RTL_USER_PROCESS_PARAMETERS parameters{};
    // The && chain stops at the first failed query or short read, and the line then stays empty.
    if (query_process()(parent, ProcessBasicInformation, &info, sizeof info, nullptr) >= 0 &&
        read_from(parent, info.PebBaseAddress, peb) && read_from(parent, peb.ProcessParameters, parameters)) {
        // CommandLine.Length counts bytes without a terminator, so a 40-byte line gives 20 wide
        // characters.
        std::wstring text(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
        SIZE_T got = 0;
        if (ReadProcessMemory(parent, parameters.CommandLine.Buffer, text.data(), parameters.CommandLine.Length, &got)) {
            line = std::move(text);
        }
    }
    CloseHandle(parent);
    return line;
}

}  // namespace

std::optional<std::vector<std::string>> script_items() {
    const auto line = parent_command_line();
    // cmd.exe /e:ON /v:OFF /d /c ""<script>" <items>"
    constexpr std::wstring_view SWITCHES = L" /e:ON /v:OFF /d /c \"\"";
    if (!line) return {};
    const std::size_t start = line->find(SWITCHES);
    if (start == std::wstring::npos) return {};
    // This is the quote closing the script's path; everything after it, the second quote and the
    // items, is copied unchanged.
    const std::size_t script_end = line->find(L'"', start + SWITCHES.size());
    if (script_end == std::wstring::npos) return {};
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    const Path interpreter = Path(std::wstring(system, length)) / L"cmd.exe";
    const Path printer = Path(std::wstring(system, length)) / L"stelvane-items.exe";
    const std::wstring again = L"cmd.exe" + std::wstring(SWITCHES) + printer.native() + L"\"" + line->substr(script_end + 1);
    return split_items(run_command_line(interpreter, again));
}

}  // namespace wintest
