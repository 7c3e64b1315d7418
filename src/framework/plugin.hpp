#pragma once
// A plugin adds commands under "plugin:<name>|<command>". The bridge hands a plugin only calls that
// the access check allowed, always on the main thread.

#include <expected>
#include <string>
#include <string_view>

#include "framework/page_call.hpp"

namespace framework {

// What a plugin may do to the running application. Main thread only.
class PluginHost {
public:
    virtual ~PluginHost() = default;
    // Closes the window with this label as if its user had closed it; false when there is none.
    // Closing the last window ends the event loop and the process.
    virtual bool close_window(std::string_view label) = 0;
};

// One allowed call for a plugin.
struct PluginCall {
    std::string command;  // the part after "|" of call.command
    PageCall call;
    std::string window_label;   // the calling window
    std::string webview_label;  // the calling web view
};

class Plugin {
public:
    virtual ~Plugin() = default;

    // The plugin part of its command names ("window" for "plugin:window|close").
    virtual std::string_view name() const = 0;

    // Called once while the application is built; an error stops the build.
    virtual std::expected<void, std::string> initialize(PluginHost& host) = 0;

    // Takes the call over and answers it, now or later from any thread. False: the plugin has no
    // such command and has left the call unanswered.
    virtual bool handle(PluginCall call) = 0;
};

}  // namespace framework
