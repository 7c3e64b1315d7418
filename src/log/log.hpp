#pragma once
// Structured log events: a level, a target named after the module and a message. No sink is
// installed, so events go nowhere unless a test attaches one.

#include <functional>
#include <string>
#include <string_view>

namespace logging {

enum class Level { info, warn };

inline constexpr std::string_view TARGET_LIB = "stelvane_setup_lib";
inline constexpr std::string_view TARGET_INSTALLER = "stelvane_setup_lib::installer";

struct Event {
    Level level;
    std::string target;
    std::string message;
};

void emit(Level level, std::string_view target, std::string_view message);
inline void info(std::string_view target, std::string_view message) { emit(Level::info, target, message); }
inline void warn(std::string_view target, std::string_view message) { emit(Level::warn, target, message); }

// Receives every event emitted after it was attached, on the emitting thread. Attaching an empty
// function removes the sink.
void attach_sink(std::function<void(const Event&)> sink);

}  // namespace logging
