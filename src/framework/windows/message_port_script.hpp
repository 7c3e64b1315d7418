#pragma once
// The script that carries page messages to the WebView2 backend (js/message_port.js), compiled
// into the program from that file.

#include <array>
#include <string_view>

namespace framework {

extern const std::array<std::string_view, 1> WEBVIEW2_MESSAGE_PORT_SCRIPTS;

}  // namespace framework
