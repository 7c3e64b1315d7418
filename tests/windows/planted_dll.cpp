// A library that does nothing; only whether it can be loaded counts (see dll_probe.cpp).
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
