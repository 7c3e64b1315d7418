#pragma once
// The start of a child process: its standard streams, the handles it inherits, and the job that
// ends it together with the wizard.

#include <expected>
#include <string>
#include <windows.h>

#include "platform/platform.hpp"
#include "platform/windows/handle.hpp"

namespace platform::windows {

struct Launch {
    Path application;
    std::wstring command_line;
};

struct ChildHandles {
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    HANDLE error = nullptr;
};

enum class Containment { in_capture_job, none };

// Starts the child with the three handles as its standard streams and as the only handles it
// inherits; each is made inheritable for the moment of the start only. A child for the capture
// job starts suspended and runs only once it is in the job, so that nothing it starts escapes.
std::expected<Handle, Error> start_child(Launch& launch, const ChildHandles& streams, DWORD flags,
                                         Containment containment);

}  // namespace platform::windows
