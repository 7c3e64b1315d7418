// Start-up to first paint: the wizard against a minimal WebKitGTK program of ours, measured side
// by side in one run on an X server of its own. A round starts the program and watches the pixel
// just inside the window's top-left corner until it shows the page's background colour #0f1117;
// the two programs take turns, so drift on the machine touches both alike.
//
// Usage: startup_benchmark [rounds]   (default 15)

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "x_session.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned long PAGE_BACKGROUND = 0x0f1117;
constexpr int SCREEN_WIDTH = 1280, SCREEN_HEIGHT = 1024;
constexpr int PROBE_X = (SCREEN_WIDTH - 520) / 2 + 1, PROBE_Y = (SCREEN_HEIGHT - 580) / 2 + 1;

unsigned long probe_pixel(Display* display) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), PROBE_X, PROBE_Y, 1, 1, AllPlanes, ZPixmap);
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

template <class Condition>
void poll_until(Condition condition) {
    while (!condition()) std::this_thread::sleep_for(std::chrono::microseconds(500));
}

// Milliseconds from starting the program to the page's first paint.
double first_paint_ms(Display* display, const std::string& program, const std::vector<std::string>& env) {
    const auto start = Clock::now();
    double elapsed = 0;
    {
        x_session::Child child(program, {}, env);
        poll_until([&] { return probe_pixel(display) == PAGE_BACKGROUND; });
        elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }  // the child ends here; wait until its window is gone before the next round
    poll_until([&] { return probe_pixel(display) != PAGE_BACKGROUND; });
    return elapsed;
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    x_session::Xvfb xvfb(SCREEN_WIDTH, SCREEN_HEIGHT);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    const std::filesystem::path home = std::filesystem::temp_directory_path() / "stelvane-startup-benchmark";
    std::filesystem::create_directories(home);
    const std::vector<std::string> env{"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                                       "NO_AT_BRIDGE=1"};

    // One unmeasured round each: the first start of a program pays for cold caches.
    first_paint_ms(display, MINIMAL_WEBVIEW, env);
    first_paint_ms(display, STELVANE_SETUP, env);

    std::vector<double> minimal, wizard;
    for (int i = 0; i < rounds; ++i) {
        minimal.push_back(first_paint_ms(display, MINIMAL_WEBVIEW, env));
        wizard.push_back(first_paint_ms(display, STELVANE_SETUP, env));
    }
    XCloseDisplay(display);
    std::filesystem::remove_all(home);

    const double m = median(minimal), w = median(wizard);
    std::printf("start-up to first paint, median of %d rounds\n", rounds);
    std::printf("  minimal WebKitGTK program  %8.1f ms (min %.1f, max %.1f)\n", m,
                *std::ranges::min_element(minimal), *std::ranges::max_element(minimal));
    std::printf("  stelvane-setup             %8.1f ms (min %.1f, max %.1f)\n", w,
                *std::ranges::min_element(wizard), *std::ranges::max_element(wizard));
    std::printf("  ratio wizard / minimal     %8.3f\n", w / m);
}
