#pragma once
// The window system under the framework: one implementation per platform (src/framework/gtk on
// Linux), chosen when the program is linked.
//
// Thread rules: every member except post_to_main runs on the main thread, the one that called
// start() and run().

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/asset_provider.hpp"
#include "framework/app_context.hpp"

namespace framework {

// A message a page posted: the labels of its window and web view, the text, and the address of
// the page that showed in the web view at that moment.
using MessageReceiver = std::function<void(const std::string& window_label,
                                           const std::string& webview_label,
                                           std::string_view message,
                                           const std::string& page_address)>;

struct BackendSetup {
    const AssetProvider* assets = nullptr;  // serves the app:// scheme; outlives the backend
    std::filesystem::path data_dir;         // where the web views keep their data
    MessageReceiver on_message;
    // Called on the main thread when the window of this label is gone, also while its web view
    // is still being made. The process may end in the call (after the last window).
    std::function<void(const std::string& label)> on_window_closed;
};

// One window with its one web view (both carry the window's label).
struct WindowSetup {
    const WindowConfig* config = nullptr;
    Image icon;                              // empty: no icon of its own
    std::vector<std::string> start_scripts;  // run at document start in the top frame, in order
    std::string address;                     // the page to load
};

class Backend {
public:
    virtual ~Backend() = default;

    // Opens the connection to the window system and prepares the web engine, making the data
    // folder (make_data_folder) once the window system is there.
    virtual std::expected<void, std::string> start(BackendSetup setup) = 0;

    // Enters the event loop and calls `at_start` from it once. Never returns: the process ends
    // in on_window_closed for the last window.
    [[noreturn]] virtual void run(std::function<void()> at_start) = 0;

    // Makes the window and its web view; the framework has checked that no open window has its
    // label.
    virtual std::expected<void, std::string> create_window(const WindowSetup& window) = 0;

    // Closes a window as its user would; false when no window has this label.
    virtual bool close_window(std::string_view label) = 0;

    virtual void evaluate_script(const std::string& webview_label, const std::string& script) = 0;

    // Runs the task on the main thread soon. Callable from any thread.
    virtual void post_to_main(std::function<void()> task) = 0;
};

// The platform's backend; defined by the backend library the program links.
std::unique_ptr<Backend> make_platform_backend();

}  // namespace framework
