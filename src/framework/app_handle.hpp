#pragma once
// What a command handler sees of the running application: the shared state and the async runtime.

#include "framework/async_runtime.hpp"
#include "framework/state_registry.hpp"

namespace framework {

struct AppHandle {
    const StateRegistry& state;
    AsyncRuntime& runtime;
};

}  // namespace framework
