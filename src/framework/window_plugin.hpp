#pragma once
// The framework's core window plugin ("plugin:window|..."). Of the window commands it carries out
// `close`: the window named by the call's `label` argument, else the calling window, closes as if
// its user had closed it.

#include <memory>

#include "framework/plugin.hpp"

namespace framework {

std::unique_ptr<Plugin> make_window_plugin();

}  // namespace framework
