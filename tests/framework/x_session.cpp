/*
 * Process and X helpers for the window tests. Programs are started with posix_spawnp, and their
 * output goes to a file that Child owns and deletes. Child reaps its process once and caches the
 * decoded status. Xvfb starts a virtual X server and learns its display number through a pipe. It
 * then points DISPLAY at that server, so later children and the XOpenDisplay(nullptr) calls below
 * talk to it, and it restores DISPLAY when destroyed. The window queries run xwininfo, xdotool or
 * import and parse their text, or send and read X properties directly.
 */
#include "x_session.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <regex>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace x_session {
namespace {

// errno must still hold the failing call's code when this runs, so nothing may sit between that
// call and this one.
std::runtime_error failure(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// The pointers point into `items`' buffers, so `items` must outlive the result and stay unchanged.
// The trailing null ends the argv or envp array.
std::vector<char*> c_strings(std::vector<std::string>& items) {
    std::vector<char*> pointers;
    for (std::string& item : items) pointers.push_back(item.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Follows the shell convention: a child killed by SIGKILL (9) gives 137. Anything that is neither
// an exit nor a signal gives -1.
int decode_status(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

// Spawns `argv` with stdin from /dev/null, stdout (and stderr unless `with_stderr` is false) to
// `output`, and `extra_env` added to the environment. Descriptors without close-on-exec are
// inherited as they are.
pid_t spawn(std::vector<std::string> argv, const std::vector<std::string>& extra_env,
            const std::string& output, bool with_stderr = true) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const std::string& entry : extra_env) {
        // The name keeps its '=', so "DISPLAY=" removes an inherited DISPLAY but not DISPLAY_X.
        // The new entry is then appended, so it wins.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
        env.push_back(entry);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!output.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The file actions run in order, so stderr duplicates the already opened descriptor 1.
        // Both streams then share one offset and interleave instead of overwriting each other.
        if (with_stderr) posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    auto args = c_strings(argv);
    auto envp = c_strings(env);
    pid_t pid = -1;
    // posix_spawnp searches PATH for args[0]. It returns its error code instead of setting errno,
    // which is why the code is copied into errno before failure() reads it.
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        errno = rc;
        throw failure("cannot start " + argv[0]);
    }
    return pid;
}

}  // namespace

Xvfb::Xvfb(int width, int height) : width_(width), height_(height) {
    int fds[2];
    if (::pipe(fds) != 0) throw failure("pipe");
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // For example, 1024 and 768 give "1024x768x24", a 24-bit screen.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // With -displayfd, Xvfb writes its display number and a newline to the pipe's write end. That
    // end is inherited because it lacks close-on-exec. The read end is marked close-on-exec.
    // -noreset keeps the server from resetting when its last client disconnects.
    pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                  "tcp", "-noreset"},
                 {}, "/dev/null");
    ::close(fds[1]);
    // The parent closed its copy of the write end above. So if Xvfb exits without writing, read
    // returns 0 instead of blocking.
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not report its display");
    display_ = ":" + number;
    // The old value, or its absence, is kept so the destructor can restore it.
    if (const char* old = std::getenv("DISPLAY")) saved_display_ = old;
    ::setenv("DISPLAY", display_.c_str(), 1);
}

// DISPLAY is restored before the server is stopped and reaped.
Xvfb::~Xvfb() {
    if (saved_display_) ::setenv("DISPLAY", saved_display_->c_str(), 1);
    else ::unsetenv("DISPLAY");
    ::kill(pid_, SIGTERM);
    int raw = 0;
    ::waitpid(pid_, &raw, 0);
}

Child::Child(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& env, bool with_stderr) {
    // mkstemp replaces the X's with a unique name and creates the file. Only the name is kept;
    // spawn reopens the file and truncates it.
    char pattern[] = "/tmp/x-session-child-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd < 0) throw failure("mkstemp");
    ::close(fd);
    output_file_ = pattern;
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = spawn(argv, env, output_file_, with_stderr);
}

// A child that was never reaped is killed and reaped, so no zombie is left. The output file is
// deleted, so output must be read before this runs.
Child::~Child() {
    if (!status_) {
        ::kill(pid_, SIGKILL);
        wait();
    }
    std::remove(output_file_.c_str());
}

int Child::wait() {
    // A reaped pid cannot be waited on again, so the cached status answers every later call.
    if (status_) return *status_;
    int raw = 0;
    while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    status_ = decode_status(raw);
    return *status_;
}

std::optional<int> Child::poll() {
    if (status_) return status_;
    int raw = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs, and status_ stays empty.
    if (::waitpid(pid_, &raw, WNOHANG) == pid_) status_ = decode_status(raw);
    return status_;
}

std::string Child::output() const {
    // The whole file is read on every call. While the child runs, the last line may still be
    // incomplete.
    std::ifstream in(output_file_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Captured run(const std::string& program, const std::vector<std::string>& args) {
    // with_stderr is false, so only stdout is captured, and the child's stderr goes wherever this
    // process's stderr goes.
    Child child(program, args, {}, false);
    const int status = child.wait();
    return {status, child.output()};
}

Geometry window_geometry(const std::string& window_id) {
    const Captured info = run("xwininfo", {"-id", window_id});
    Geometry geometry;
    auto field = [&](const char* label) {
        // For example, "Width: 400" gives 400. A minus sign is allowed because windows may lie
        // partly off screen.
        const std::regex pattern(std::string(label) + R"(:\s+(-?\d+))");
        std::smatch match;
        if (!std::regex_search(info.out, match, pattern)) throw std::runtime_error(info.out);
        return std::stoi(match[1]);
    };
    geometry.x = field("Absolute upper-left X");
    geometry.y = field("Absolute upper-left Y");
    geometry.width = field("Width");
    geometry.height = field("Height");
    geometry.viewable = info.out.find("Map State: IsViewable") != std::string::npos;
    return geometry;
}

std::string wait_for_window(const std::string& name) {
    // --sync blocks until a visible window matches. The name is anchored as a regular expression,
    // so characters with regex meaning act as such. Only the first matching id is returned.
    const Captured found = run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^" + name + "$"});
    const std::string id = found.out.substr(0, found.out.find('\n'));
    if (found.status != 0 || id.empty()) throw std::runtime_error("no window: " + found.out);
    return id;
}

std::vector<unsigned char> screen_pixels(int x, int y, int width, int height) {
    const std::string crop = std::to_string(width) + "x" + std::to_string(height) + "+" +
                             std::to_string(x) + "+" + std::to_string(y);
    // The raw RGB output holds width × height × 3 bytes, with no header.
    const Captured shot = run("import", {"-window", "root", "-crop", crop, "-depth", "8", "rgb:-"});
    if (shot.status != 0) throw std::runtime_error("import failed: " + shot.out);
    return {shot.out.begin(), shot.out.end()};
}

std::vector<unsigned long> window_icon(const std::string& window_id) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) throw std::runtime_error("cannot open the display");
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    // The length is counted in 32-bit units, so up to 1 << 20 values are read. A missing property,
    // or one not in 32-bit format, gives an empty vector.
    if (XGetWindowProperty(display, std::stoul(window_id, nullptr, 0),
                           XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 20, False,
                           XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success &&
        data && format == 32) {
        // Xlib hands 32-bit properties out as longs, sign-extended.
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i) values.push_back(longs[i] & 0xFFFFFFFFul);
    }
    if (data) XFree(data);
    XCloseDisplay(display);
    return values;
}

void request_close(const std::string& window_id) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) throw std::runtime_error("cannot open the display");
    // Base 0 accepts both the "0x…" ids from xwininfo and the decimal ids from xdotool.
    const Window window = std::stoul(window_id, nullptr, 0);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // This is the WM_DELETE_WINDOW protocol message a window manager sends when a window is
    // closed. It is sent directly to the window.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    // The flush puts the event on the wire before the connection is closed.
    XFlush(display);
    XCloseDisplay(display);
}

}  // namespace x_session
