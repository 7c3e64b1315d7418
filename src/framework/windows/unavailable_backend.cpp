// The framework's backend on Windows while no web view backend is linked: the window host is
// there, the web view is not, so starting fails saying that the web view runtime is missing; the
// program then ends through its start-up failure, whose dialog tells the user.
#include <cstdlib>

#include "framework/backend.hpp"

namespace framework {
namespace {

constexpr std::string_view MISSING_RUNTIME =
    "The web view runtime is missing: this program was built without a web view for Windows.";

class UnavailableBackend final : public Backend {
public:
    std::expected<void, std::string> start(BackendSetup) override {
        return std::unexpected(std::string(MISSING_RUNTIME));
    }
    // start() always fails, so the framework never reaches the members below.
    [[noreturn]] void run(std::function<void()>) override { std::abort(); }
    std::expected<void, std::string> create_window(const WindowSetup&) override {
        return std::unexpected(std::string(MISSING_RUNTIME));
    }
    bool close_window(std::string_view) override { return false; }
    void evaluate_script(const std::string&, const std::string&) override {}
    void post_to_main(std::function<void()>) override {}
};

}  // namespace

std::unique_ptr<Backend> make_platform_backend() { return std::make_unique<UnavailableBackend>(); }

}  // namespace framework
