// A Windows program for the tests that imports bcrypt.dll statically, as the wizard once did: the
// loader takes such a library from the program's own folder before main runs. It shows that the
// tests see what a static import does: the import-table reader finds its name, and a library
// planted beside it is loaded. The import is what counts; the function is called only when asked
// for (with any argument), so that a planted stand-in without it is never called.
#include <windows.h>
#include <bcrypt.h>

int main(int argc, char**) {
    unsigned char byte = 0;
    if (argc > 1 && BCryptGenRandom(nullptr, &byte, 1, BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0) return 1;
    return 0;
}
