/*
 * Tracks the labels of open windows: open refuses a duplicate label, and closed ignores an unknown
 * one and ends the process with exit code 0 once none remain.
 */
#include "framework/open_windows.hpp"

#include <cstdio>
#include <cstdlib>

namespace framework {

std::expected<void, std::string> OpenWindows::open(const std::string& label) {
    if (!labels_.insert(label).second) return std::unexpected("a window with the label \"" + label + "\" already exists");
    return {};
}

void OpenWindows::closed(std::string_view label) {
    const auto found = labels_.find(label);
    if (found == labels_.end()) return;
    labels_.erase(found);
    if (labels_.empty()) end_process();
}

void end_process() {
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace framework
