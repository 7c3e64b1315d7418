#include "crt_argv.hpp"

#include <windows.h>

namespace wintest {

// The programs here use the older C runtime, whose splitting differs; the universal one is asked
// directly. A failure ends the program with a status the tests can tell apart.
std::vector<std::wstring> crt_argv() {
    using Configure = int(__cdecl*)(int);
    using Count = int*(__cdecl*)();
    using Items = wchar_t***(__cdecl*)();
    const HMODULE crt = LoadLibraryW(L"ucrtbase.dll");
    if (!crt) ExitProcess(94);
    const auto symbol = [&](const char* name) { return reinterpret_cast<void (*)()>(GetProcAddress(crt, name)); };
    const auto configure = reinterpret_cast<Configure>(symbol("_configure_wide_argv"));
    const auto count = reinterpret_cast<Count>(symbol("__p___argc"));
    const auto values = reinterpret_cast<Items>(symbol("__p___wargv"));
    constexpr int UNEXPANDED_ARGUMENTS = 1;
    if (!configure || !count || !values || configure(UNEXPANDED_ARGUMENTS) != 0) ExitProcess(95);
    return std::vector<std::wstring>(*values(), *values() + *count());
}

}  // namespace wintest
