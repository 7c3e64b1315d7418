#pragma once
// The windows the program has open, by label, for every backend alike: a label names one window
// at a time, and the process ends when the last window has closed.
//
// Thread rules: main thread only.

#include <expected>
#include <set>
#include <string>
#include <string_view>

namespace framework {

class OpenWindows {
public:
    // Takes the label for a window about to be made; an error when a window has it already.
    std::expected<void, std::string> open(const std::string& label);

    // The window is gone, closed by its user or by the program. After the last one the process
    // ends with exit code 0.
    void closed(std::string_view label);

private:
    std::set<std::string, std::less<>> labels_;
};

// Ends the process now with exit code 0, output flushed. Destructors are skipped on purpose: an
// install thread or a command task may still be running and use what they would destroy.
[[noreturn]] void end_process();

}  // namespace framework
