// A Windows program for the platform tests that starts a captured child and ends while the child
// still runs, the way the wizard ends when its window is closed during a download.
// job_holder <probe> <event name> <file>: the probe holds on with "hold <event> <file>"; as soon as
// it has set the event, this program ends (exit status 0; 1 when the probe never got that far).
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace {

std::vector<std::string> hold_args;
platform::Path probe;

DWORD WINAPI run_probe(void*) {
    (void)platform::run_captured(probe, hold_args);
    return 0;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** raw = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!raw || count != 4) return 64;
    probe = raw[1];
    const HANDLE started = CreateEventW(nullptr, TRUE, FALSE, raw[2]);
    hold_args = {"hold", platform::path_text(raw[2]), platform::path_text(raw[3])};
    if (!started || !CreateThread(nullptr, 0, &run_probe, nullptr, 0, nullptr)) return 65;
    // Ends the process without a word to the thread that still waits for the probe.
    ExitProcess(WaitForSingleObject(started, 120000) == WAIT_OBJECT_0 ? 0 : 1);
}
