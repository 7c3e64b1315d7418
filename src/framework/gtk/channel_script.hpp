#pragma once
// The script that carries page messages to the backend on WebKitGTK (js/channel.js), compiled into
// the program from that file.

#include <array>
#include <string_view>

namespace framework {

// The script world the channel script and the message handler live in.
inline constexpr const char* CHANNEL_WORLD = "webframe";

extern const std::array<std::string_view, 1> GTK_CHANNEL_SCRIPTS;

}  // namespace framework
