#include <windows.h>

#include "platform/platform.hpp"

namespace platform {

// A DLL that the wizard or a library loads by bare name is then taken from the system folder
// only, never from the wizard's own folder (usually Downloads, where a page can drop one).
void prepare_process() { SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32); }

}  // namespace platform
