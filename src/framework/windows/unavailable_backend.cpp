// The framework's backend on Windows, as far as this build goes: the window and its web view need
// the Windows web view's SDK and runtime, which the build machine does not have. Starting the
// backend tells the user so in an error dialog and fails; nothing else of it is ever reached.
#include <windows.h>

#include "framework/backend.hpp"
#include "platform/windows/wide_text.hpp"

namespace framework {
namespace {

constexpr std::string_view MISSING_BACKEND =
    "This build has no window for Windows: the Windows web view was not available when it was built.";

class UnavailableBackend final : public Backend {
public:
    std::expected<void, std::string> start(BackendSetup) override {
        const std::wstring text = platform::windows::to_wide(MISSING_BACKEND);
        MessageBoxW(nullptr, text.c_str(), L"Error", MB_OK | MB_ICONERROR);
        return std::unexpected(std::string(MISSING_BACKEND));
    }
    [[noreturn]] void run(std::function<void()>) override { ExitProcess(101); }
    std::expected<void, std::string> create_window(const WindowSetup&) override {
        return std::unexpected(std::string(MISSING_BACKEND));
    }
    bool close_window(std::string_view) override { return false; }
    void evaluate_script(const std::string&, const std::string&) override {}
    void post_to_main(std::function<void()>) override {}
};

}  // namespace

std::unique_ptr<Backend> make_platform_backend() { return std::make_unique<UnavailableBackend>(); }

}  // namespace framework
