// A Windows program for the platform tests: loads a library by bare name, once as it starts
// ("plain") or after the wizard's own preparation ("prepared"), and prints "loaded" or "refused".
// The library lies beside this program, where a downloaded file could lie beside the wizard.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.hpp"

int main(int argc, char** argv) {
    if (argc != 2) return 64;
    if (std::strcmp(argv[1], "prepared") == 0) platform::prepare_process();
    const HMODULE library = LoadLibraryW(L"stelvane_planted.dll");
    std::fputs(library ? "loaded" : "refused", stdout);
    return 0;
}
