// The real wizard under Xvfb: its window, the embedded page's background, the web view's data
// folder, and a window-manager close that ends the process.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "payload/window_icon.hpp"
#include "support/temp_home.hpp"
#include "x_session.hpp"

namespace {

constexpr const char* TITLE = "TrevanholmeStelvane管理器·安装";
constexpr unsigned char PAGE_BACKGROUND[3] = {0x0f, 0x11, 0x17};

// Takes screenshots until every pixel of the rectangle has the page's background colour.
bool shows_page_background(int x, int y, int width, int height, int attempts) {
    for (int i = 0; i < attempts; ++i) {
        const auto pixels = x_session::screen_pixels(x, y, width, height);
        bool all = pixels.size() == static_cast<std::size_t>(width * height * 3);
        for (std::size_t p = 0; all && p < pixels.size(); p += 3) {
            all = pixels[p] == PAGE_BACKGROUND[0] && pixels[p + 1] == PAGE_BACKGROUND[1] &&
                  pixels[p + 2] == PAGE_BACKGROUND[2];
        }
        if (all) return true;
    }
    return false;
}

TEST(ProgramWindow, FramelessCentredWindowShowsThePageAndClosesTheProcess) {
    x_session::Xvfb xvfb(1280, 1024);
    test_support::TempHome home;
    const std::filesystem::path data_home = home.path() / "data";
    // Arguments are ignored: the wizard starts the same way with them.
    x_session::Child wizard(STELVANE_SETUP, {"--unknown-option", "value"},
                            {"XDG_DATA_HOME=" + data_home.string(), "NO_AT_BRIDGE=1"});

    const std::string window = x_session::wait_for_window(TITLE);
    const x_session::Geometry geometry = x_session::window_geometry(window);
    EXPECT_TRUE(geometry.viewable);
    EXPECT_EQ(geometry.width, 520);
    EXPECT_EQ(geometry.height, 580);
    EXPECT_EQ(geometry.x, (1280 - 520) / 2);
    EXPECT_EQ(geometry.y, (1024 - 580) / 2);

    const x_session::Captured properties = x_session::run("xprop", {"-id", window});
    // Motif hints: the decorations flag set, and no decorations.
    EXPECT_NE(properties.out.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0"), std::string::npos);
    EXPECT_NE(properties.out.find(std::string("_NET_WM_NAME(UTF8_STRING) = \"") + TITLE + "\""),
              std::string::npos);
    EXPECT_NE(properties.out.find("program specified minimum size: 520 by 580"), std::string::npos);
    EXPECT_NE(properties.out.find("program specified maximum size: 520 by 580"), std::string::npos);
    EXPECT_EQ(properties.out.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos);

    const std::vector<unsigned long> icon = x_session::window_icon(window);
    ASSERT_EQ(icon.size(), 2u + 16 * 16);
    EXPECT_EQ(icon[0], 16u);
    EXPECT_EQ(icon[1], 16u);
    for (std::size_t i = 0; i < 16 * 16; ++i) {
        const auto* rgba = &payload::DEFAULT_WINDOW_ICON_RGBA[i * 4];
        const unsigned long argb = (static_cast<unsigned long>(rgba[3]) << 24) |
                                   (static_cast<unsigned long>(rgba[0]) << 16) |
                                   (static_cast<unsigned long>(rgba[1]) << 8) | rgba[2];
        if (rgba[3] == 0) EXPECT_EQ(icon[2 + i] >> 24, 0u) << i;
        else EXPECT_EQ(icon[2 + i], argb) << i;
    }

    // Before the page arrives the web view is white and the screen around it black.
    EXPECT_TRUE(shows_page_background(geometry.x + 1, geometry.y + 1, 6, 6, 300));
    EXPECT_TRUE(std::filesystem::is_directory(data_home / "com.trevanholme.stelvane-setup"));

    x_session::request_close(window);
    EXPECT_EQ(wizard.wait(), 0) << wizard.output();
}

TEST(ProgramStart, WithoutAWindowSystemStartUpEndsWithTheBuildFailure) {
    test_support::TempHome home;
    x_session::Child wizard(STELVANE_SETUP, {},
                            {"DISPLAY=", "WAYLAND_DISPLAY=", "GDK_BACKEND=x11",
                             "XDG_DATA_HOME=" + (home.path() / "data").string()});
    EXPECT_EQ(wizard.wait(), 101);
    EXPECT_EQ(wizard.output(),
              "fatal error: 启动安装器失败: failed to initialise GTK: cannot open the display\n");
    // Nothing of the program's is left behind.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "data"));
}

// The system refuses every thread after the first `allowed`. Start-up ends with its fatal
// error wherever that happens: at the context thread or, once the worker pool is being made, with
// the build failure, also when some workers were already running (which used to hang start-up).
// How many threads the process makes before them is not this test's business, so it tries a few.
TEST(ProgramStart, ARefusedThreadEndsStartUpWithAFatalError) {
    const std::string workers = std::to_string(std::max(2u, std::thread::hardware_concurrency()));
    const std::regex build_failure("fatal error: 启动安装器失败: failed to start the async runtime: cannot start "
                                   "worker thread ([0-9]+) of " + workers + ": Resource temporarily unavailable\n");
    const std::string context_failure =
        "fatal error: unable to create thread with 8MiB stack: Resource temporarily unavailable (os error 11)\n";
    int most_workers_running = -1;
    for (const int allowed : {1, 2, 3}) {
        test_support::TempHome home;
        x_session::Child wizard(STELVANE_SETUP, {},
                                {"LD_PRELOAD=" REFUSE_THREADS, "STELVANE_THREADS_ALLOWED=" + std::to_string(allowed),
                                 "DISPLAY=", "XDG_DATA_HOME=" + (home.path() / "data").string()});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::optional<int> status;
        while (!(status = wizard.poll()) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(status) << "start-up hangs with " << allowed << " threads allowed";
        EXPECT_EQ(*status, 101) << allowed;
        const std::string output = wizard.output();
        std::smatch match;
        if (std::regex_match(output, match, build_failure)) {
            most_workers_running = std::max(most_workers_running, std::stoi(match[1]) - 1);
        } else {
            EXPECT_EQ(output, context_failure) << allowed;
        }
    }
    EXPECT_GE(most_workers_running, 1);
}

}  // namespace
