#pragma once
// An X server of its own for tests and benchmarks that show real windows, and the child programs
// they start in it.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace x_session {

// Xvfb on a display number it picks itself (-displayfd), so parallel tests never collide. DISPLAY
// points at it while the object lives.
class Xvfb {
public:
    explicit Xvfb(int width = 1280, int height = 1024);
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    const std::string& display() const { return display_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    pid_t pid_ = -1;
    std::string display_;
    std::optional<std::string> saved_display_;
    int width_;
    int height_;
};

// A child program running in the background, with its standard output in a file.
class Child {
public:
    // `env` entries ("NAME=value") are added to the current environment. Standard error goes to
    // the same file unless `with_stderr` is false; then it is the caller's.
    Child(const std::string& program, const std::vector<std::string>& args,
          const std::vector<std::string>& env = {}, bool with_stderr = true);
    ~Child();  // ends the child if it still runs
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    // Waits for the child's end: its exit status, or 128 + signal.
    int wait();
    // The exit status if the child has ended, else none.
    std::optional<int> poll();
    // What the child has written to its output file so far.
    std::string output() const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string output_file_;
};

struct Captured {
    int status;
    std::string out;
};
// Runs a program to its end and captures its standard output; its standard error is the caller's.
Captured run(const std::string& program, const std::vector<std::string>& args);

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
};
// xwininfo's view of a window.
Geometry window_geometry(const std::string& window_id);

// The window's id, waiting until a visible window with exactly this name exists.
std::string wait_for_window(const std::string& name);

// The root window's pixels in the rectangle, RGB, 3 bytes each, rows top to bottom.
std::vector<unsigned char> screen_pixels(int x, int y, int width, int height);

// The window's _NET_WM_ICON property: width, height, then one ARGB value per pixel.
std::vector<unsigned long> window_icon(const std::string& window_id);

// Asks the window to close the way a window manager does (WM_DELETE_WINDOW).
void request_close(const std::string& window_id);

}  // namespace x_session
