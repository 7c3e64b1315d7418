// Another program beside the loader test, holding what a running wizard or another program holds:
//   loader_child hold-shared|hold-exclusive <ready event> <file>   opens the file, with read
//       sharing or with none, sets the event and waits to be ended
//   loader_child load <ready event> <file>...   loads each file as a library, sets the event and
//       waits to be ended
//   loader_child race <ready semaphore> <start event> <folder>   releases the semaphore once,
//       waits for the event, loads the carried loader from the folder as the program does and
//       prints "loaded" or the error
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string_view>

#include "framework/windows/webview2_loader.hpp"
#include "platform/platform.hpp"

namespace {

constexpr DWORD WAIT_LIMIT = 120000;

int hold_until_ended(const wchar_t* ready_name) {
    const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, ready_name);
    if (!ready || !SetEvent(ready)) return 65;
    Sleep(WAIT_LIMIT);
    return 0;
}

int race(const wchar_t* ready_name, const wchar_t* start_name, const wchar_t* folder) {
    const HANDLE ready = OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, ready_name);
    const HANDLE start = OpenEventW(SYNCHRONIZE, FALSE, start_name);
    if (!ready || !start || !ReleaseSemaphore(ready, 1, nullptr)) return 65;
    if (WaitForSingleObject(start, WAIT_LIMIT) != WAIT_OBJECT_0) return 66;
    const auto create = framework::windows::load_webview2_loader(folder);
    const std::string text = create ? std::string("loaded") : create.error();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv || count < 4) return 64;
    const std::wstring_view mode = argv[1];
    if (mode == L"hold-shared" || mode == L"hold-exclusive") {
        const DWORD share = mode == L"hold-shared" ? FILE_SHARE_READ : 0;
        if (CreateFileW(argv[3], GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr) == INVALID_HANDLE_VALUE) {
            return 67;
        }
        return hold_until_ended(argv[2]);
    }
    if (mode == L"load") {
        for (int i = 3; i < count; ++i) {
            if (!LoadLibraryExW(argv[i], nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return 68;
        }
        return hold_until_ended(argv[2]);
    }
    if (mode == L"race" && count == 5) return race(argv[2], argv[3], argv[4]);
    return 64;
}
