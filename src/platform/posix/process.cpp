#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.hpp"
#include "platform/posix/child_reaper.hpp"
#include "platform/posix/environment_lock.hpp"
#include "text/text.hpp"

extern char** environ;

namespace platform {
namespace {

const Error PROGRAM_NOT_FOUND{"program not found"};
// An exec argument ends at its first NUL, so such an item could not arrive as it is.
const Error NUL_IN_ARGUMENT{"argument contains a NUL character"};

bool is_program_file(const Path& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::vector<char*> argv_for(const Path& program, std::span<const std::string> args,
                            std::string& program_text) {
    program_text = program.string();
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(program_text.data());
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

struct Pipe {
    int read = -1;
    int write = -1;
    ~Pipe() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
    }
};

std::expected<void, Error> open_pipe(Pipe& p) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(last_os_error());
    p.read = fds[0];
    p.write = fds[1];
    return {};
}

// Reads both pipes to their end while the child runs, so that neither can stall it.
std::expected<void, Error> drain(int out_fd, int err_fd, std::string& out, std::string& err) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open_count = 2;
    char buffer[65536];
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_os_error());
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return std::unexpected(last_os_error());
            if (got == 0) {
                fds[i].fd = -1;
                --open_count;
                continue;
            }
            sinks[i]->append(buffer, static_cast<std::size_t>(got));
        }
    }
    return {};
}

// What the child started may still run after the child has ended (a script's `cmd &`); the
// watcher keeps its group until that has ended too.
std::expected<int, Error> wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected(last_os_error());
    }
    posix::release_group(pid);
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
};

std::expected<void, Error> check_arguments(std::span<const std::string> args) {
    for (const auto& arg : args) {
        if (arg.find('\0') != std::string::npos) return std::unexpected(NUL_IN_ARGUMENT);
    }
    return {};
}

// What the captured child does between vfork and exec. It shares the wizard's memory and runs on
// the calling thread's stack, so it only makes system calls; a failure is left in `error`.
struct CapturedStart {
    const char* file;
    char* const* argv;
    int out_fd;
    int err_fd;
    bool new_session;
    int watcher;
    pid_t wizard;
    sigset_t wizard_mask;
    volatile int error;
};

[[noreturn]] void start_captured_child(CapturedStart& start) {
    // A group of its own lets the watcher end the child with all its descendants; the group is
    // registered here, before anything of the child runs. The parent-death signal ends the child
    // itself as soon as the wizard has ended, before the watcher has seen that.
    const bool grouped = start.new_session ? ::setsid() >= 0 : ::setpgid(0, 0) == 0;
    if (!grouped || ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        start.error = errno;
        ::_exit(127);
    }
    posix::register_own_group(start.watcher);
    if (::getppid() != start.wizard) ::_exit(127);
    // Copies above the standard numbers, so that no dup2 below overwrites a source it still needs;
    // close-on-exec like everything else, only the three dup2 targets lose it.
    const int out = ::fcntl(start.out_fd, F_DUPFD_CLOEXEC, 3);
    const int err = ::fcntl(start.err_fd, F_DUPFD_CLOEXEC, 3);
    const int null = ::fcntl(::open("/dev/null", O_RDONLY | O_CLOEXEC), F_DUPFD_CLOEXEC, 3);
    if (out < 0 || err < 0 || null < 0 || ::dup2(null, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
        ::dup2(err, STDERR_FILENO) < 0) {
        start.error = errno;
        ::_exit(127);
    }
    // Only the three standard streams go on, even a descriptor someone opened without
    // close-on-exec.
    ::close_range(3, ~0U, 0);
    ::sigprocmask(SIG_SETMASK, &start.wizard_mask, nullptr);
    ::execve(start.file, start.argv, environ);
    start.error = errno;
    ::_exit(127);
}

}  // namespace

std::expected<Path, Error> find_program(const Path& program) {
    if (program.has_parent_path()) return program;
    if (program.empty()) return std::unexpected(PROGRAM_NOT_FOUND);
    // Only absolute entries: an empty or relative one would name the current folder, where anyone
    // may have put a program of that name.
    const std::string path = process_path();
    for (const std::string_view entry : text::split(path, PATH_LIST_SEPARATOR)) {
        const Path folder(std::string{entry});
        if (!folder.is_absolute()) continue;
        Path candidate = folder / program;
        if (is_program_file(candidate)) return candidate;
    }
    return std::unexpected(PROGRAM_NOT_FOUND);
}

std::expected<RunOutput, Error> run_captured(const Path& program, std::span<const std::string> args,
                                             RunOptions options) {
    if (auto checked = check_arguments(args); !checked) return std::unexpected(checked.error());
    auto resolved = find_program(program);
    if (!resolved) return std::unexpected(resolved.error());
    std::string program_text;
    const auto argv = argv_for(program, args, program_text);
    // Without the watcher the child and what it starts could outlive the wizard; it never starts.
    if (auto watching = posix::prepare_watcher(); !watching) return std::unexpected(watching.error());
    Pipe out, err;
    if (auto ok = open_pipe(out); !ok) return std::unexpected(ok.error());
    if (auto ok = open_pipe(err); !ok) return std::unexpected(ok.error());

    CapturedStart start{resolved->c_str(), argv.data(), out.write, err.write, options.no_window,
                        posix::watcher_socket_for_child(), ::getpid(), {}, 0};
    // No signal handler may run in the child while it shares the wizard's memory.
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &start.wizard_mask);
    pid_t pid = 0;
    int vfork_error = 0;
    {
        std::shared_lock lock(posix::environment_lock());
        pid = ::vfork();
        if (pid == 0) start_captured_child(start);
        vfork_error = errno;
    }
    ::pthread_sigmask(SIG_SETMASK, &start.wizard_mask, nullptr);
    if (pid < 0) return std::unexpected(Error{os_error_text(vfork_error)});
    if (start.error != 0) {
        int ignored = 0;
        ::waitpid(pid, &ignored, 0);
        posix::release_group(pid);
        return std::unexpected(Error{os_error_text(start.error)});
    }
    ::close(out.write);
    out.write = -1;
    ::close(err.write);
    err.write = -1;

    RunOutput result;
    auto drained = drain(out.read, err.read, result.out, result.err);
    auto status = wait_for(pid);
    if (!drained) return std::unexpected(drained.error());
    if (!status) return std::unexpected(status.error());
    result.exit_status = *status;
    return result;
}

std::expected<void, Error> start_detached(const Path& program, std::span<const std::string> args) {
    if (auto checked = check_arguments(args); !checked) return std::unexpected(checked.error());
    auto resolved = find_program(program);
    if (!resolved) return std::unexpected(resolved.error());
    std::string program_text;
    const auto argv = argv_for(program, args, program_text);
    SpawnSetup setup;
    // The standard streams go on; nothing else the wizard holds does.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    pid_t pid = 0;
    std::shared_lock lock(posix::environment_lock());
    const int rc = ::posix_spawn(&pid, resolved->c_str(), &setup.actions, &setup.attr, argv.data(), environ);
    if (rc != 0) return std::unexpected(Error{os_error_text(rc)});
    return {};
}

}  // namespace platform
