#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.hpp"
#include "platform/posix/environment_lock.hpp"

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

std::expected<int, Error> wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected(last_os_error());
    }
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

std::expected<pid_t, Error> spawn(const Path& program, std::span<const std::string> args,
                                  SpawnSetup& setup) {
    for (const auto& arg : args) {
        if (arg.find('\0') != std::string::npos) return std::unexpected(NUL_IN_ARGUMENT);
    }
    auto resolved = find_program(program);
    if (!resolved) return std::unexpected(resolved.error());
    std::string program_text;
    auto argv = argv_for(program, args, program_text);
    pid_t pid = 0;
    std::shared_lock lock(posix::environment_lock());
    const int rc = ::posix_spawn(&pid, resolved->c_str(), &setup.actions, &setup.attr, argv.data(), environ);
    if (rc != 0) return std::unexpected(Error{os_error_text(rc)});
    return pid;
}

}  // namespace

std::expected<Path, Error> find_program(const Path& program) {
    if (program.has_parent_path()) return program;
    if (program.empty()) return std::unexpected(PROGRAM_NOT_FOUND);
    if (const Path own = own_program_dir(); !own.empty() && is_program_file(own / program)) {
        return own / program;
    }
    const std::string path = process_path();
    std::string_view rest = path;
    while (true) {
        const std::size_t end = rest.find(PATH_LIST_SEPARATOR);
        const std::string_view entry = rest.substr(0, end);
        if (!entry.empty()) {
            Path candidate = Path(std::string(entry)) / program;
            if (is_program_file(candidate)) return candidate;
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return std::unexpected(PROGRAM_NOT_FOUND);
}

std::expected<RunOutput, Error> run_captured(const Path& program, std::span<const std::string> args,
                                             RunOptions options) {
    Pipe out, err;
    if (auto ok = open_pipe(out); !ok) return std::unexpected(ok.error());
    if (auto ok = open_pipe(err); !ok) return std::unexpected(ok.error());
    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, out.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, err.write, STDERR_FILENO);
    if (options.no_window) posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSID);
    auto pid = spawn(program, args, setup);
    if (!pid) return std::unexpected(pid.error());
    ::close(out.write);
    out.write = -1;
    ::close(err.write);
    err.write = -1;

    RunOutput result;
    auto drained = drain(out.read, err.read, result.out, result.err);
    auto status = wait_for(*pid);
    if (!drained) return std::unexpected(drained.error());
    if (!status) return std::unexpected(status.error());
    result.exit_status = *status;
    return result;
}

std::expected<void, Error> start_detached(const Path& program, std::span<const std::string> args) {
    SpawnSetup setup;
    auto pid = spawn(program, args, setup);
    if (!pid) return std::unexpected(pid.error());
    return {};
}

}  // namespace platform
