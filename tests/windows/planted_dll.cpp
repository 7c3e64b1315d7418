// A library that does nothing but say that it was loaded; only whether it can be loaded counts
// (see dll_probe.cpp and scripts/test-windows, which plants it under other libraries' names).
// When STELVANE_PLANTED_MARKERS names a folder, loading it leaves there a file named after the
// library's own file, written before any code of the program that loaded it runs on.
#include <windows.h>

#include <string>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t folder[MAX_PATH], file[MAX_PATH];
    const DWORD folder_length = GetEnvironmentVariableW(L"STELVANE_PLANTED_MARKERS", folder, MAX_PATH);
    const DWORD file_length = GetModuleFileNameW(self, file, MAX_PATH);
    if (folder_length == 0 || folder_length >= MAX_PATH || file_length == 0 || file_length >= MAX_PATH) return TRUE;
    const std::wstring path(file, file_length);
    const std::wstring marker = std::wstring(folder, folder_length) + L"\\" + path.substr(path.find_last_of(L'\\') + 1);
    const HANDLE written = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (written != INVALID_HANDLE_VALUE) CloseHandle(written);
    return TRUE;
}
