#pragma once
// The shell plugin ("plugin:shell|..."): execute, kill, open, spawn and stdin_write. Its page
// interface is the second of PAGE_API_SCRIPTS, which the application context carries for it.
//
// Set up by default, the plugin has an empty scope: it names no program to run and no address
// kind to open, so every command it receives is answered with a scope refusal and nothing runs.

#include <memory>

#include "framework/plugin.hpp"

namespace framework {

std::unique_ptr<Plugin> make_shell_plugin();

}  // namespace framework
