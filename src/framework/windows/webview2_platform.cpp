// The program's backend on Windows: WebView2, its environment through the loader the program
// carries. Alone in its file so that a test program can link the backend on an environment of its
// own instead.
#include "framework/windows/webview2_environment.hpp"

namespace framework {

std::unique_ptr<Backend> make_platform_backend() {
    return windows::make_webview2_backend(windows::loader_environment_factory());
}

}  // namespace framework
