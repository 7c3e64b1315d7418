// The smallest Win32 program that shows an error dialog: the baseline of the start-up benchmark.
#include <windows.h>

int main() {
    MessageBoxW(nullptr, L"The web view runtime is missing.", L"Error", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return 101;
}
