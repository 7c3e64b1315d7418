// Prints the text of the dialog box titled by the argument (the window class of dialog boxes,
// #32770) as UTF-8, once such a dialog is shown (its text is set before it shows); waits for it at most 120 seconds (exit code 1).
// A message box keeps its text in the static control 0xFFFF.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/windows_text.hpp"

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    for (int waited = 0; waited < 120 * 20; ++waited) {
        const HWND dialog = FindWindowW(L"#32770", argv[1]);
        if (dialog && IsWindowVisible(dialog)) {
            wchar_t text[4096]{};
            GetDlgItemTextW(dialog, 0xFFFF, text, 4096);
            const std::string utf8 = platform::windows::to_utf8(text);
            std::fwrite(utf8.data(), 1, utf8.size(), stdout);
            return 0;
        }
        Sleep(50);
    }
    return 1;
}
