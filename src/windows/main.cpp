// The wizard's program for Windows, as far as this build machine can make it. Its window needs
// the Windows web view, which cannot be had here: the framework's Windows backend says so in a
// dialog and fails to start, and the program ends the way the wizard does when the framework
// cannot start.
#include "framework/backend.hpp"
#include "framework/fatal.hpp"

int main() {
    const auto started = framework::make_platform_backend()->start({});
    framework::fatal_error("启动安装器失败: " + (started ? std::string("the window backend is missing") : started.error()));
}
