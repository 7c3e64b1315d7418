#include "platform/posix/child_reaper.hpp"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::posix {
namespace {

constexpr int WATCHER_SOCKET = 3;
constexpr int MAX_GROUPS = 256;
// How often the watcher looks whether a group whose leader has ended is empty yet. A group's id
// is its leader's pid, which the system gives to no other process while the group has members;
// once the group is empty the watcher forgets it within this time, long before the pid counter
// could come round to that number again.
constexpr int EMPTY_CHECK_MS = 100;

// The groups the watcher kills at the wizard's end.
struct Groups {
    pid_t id[MAX_GROUPS];
    bool leader_ended[MAX_GROUPS];
    int count = 0;

    void add(pid_t group) {
        if (count == MAX_GROUPS) return;
        id[count] = group;
        leader_ended[count++] = false;
    }
    void remove_at(int i) {
        --count;
        id[i] = id[count];
        leader_ended[i] = leader_ended[count];
    }
    bool any_leader_ended() const {
        for (int i = 0; i < count; ++i) {
            if (leader_ended[i]) return true;
        }
        return false;
    }
    void forget_empty() {
        for (int i = count - 1; i >= 0; --i) {
            if (leader_ended[i] && ::kill(-id[i], 0) != 0 && errno == ESRCH) remove_at(i);
        }
    }
    void release(pid_t group) {
        for (int i = 0; i < count; ++i) {
            if (id[i] == group) leader_ended[i] = true;
        }
        forget_empty();
    }
};

// Runs in the forked watcher. The wizard may have had other threads at the fork, so only
// async-signal-safe calls are made here, and no memory is allocated.
[[noreturn]] void watcher_main(int socket) {
    // Its own group keeps the terminal's Ctrl+C, meant for the wizard, from ending it before its
    // work; it holds none of the wizard's descriptors, so no pipe of a running child stays open.
    ::setpgid(0, 0);
    const int moved = ::fcntl(socket, F_DUPFD, 10);
    const int null = ::open("/dev/null", O_RDWR);
    if (moved < 0 || null < 0) ::_exit(1);
    for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
    ::dup2(moved, WATCHER_SOCKET);
    ::close_range(WATCHER_SOCKET + 1, ~0U, 0);

    Groups groups;
    for (;;) {
        pollfd wizard{WATCHER_SOCKET, POLLIN, 0};
        const int ready = ::poll(&wizard, 1, groups.any_leader_ended() ? EMPTY_CHECK_MS : -1);
        if (ready > 0) {
            std::int32_t message = 0;
            const ssize_t got = ::recv(WATCHER_SOCKET, &message, sizeof message, 0);
            if (got < 0 && errno != EINTR) break;
            if (got == 0) break;  // the wizard's process has ended
            if (got == sizeof message && message > 0) groups.add(message);
            if (got == sizeof message && message < 0) groups.release(-message);
        }
        groups.forget_empty();
    }
    for (int i = 0; i < groups.count; ++i) ::kill(-groups.id[i], SIGKILL);
    ::_exit(0);
}

std::expected<int, Error> start_watcher() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return std::unexpected(last_os_error());
    const pid_t pid = ::fork();
    if (pid == 0) watcher_main(ends[1]);
    const int fork_error = errno;
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        return std::unexpected(Error{os_error_text(fork_error)});
    }
    return ends[0];
}

std::mutex watcher_lock;
int watcher_socket = -1;  // the wizard's end; -1 while no watcher runs

void send_message(std::int32_t message) {
    std::lock_guard lock(watcher_lock);
    if (watcher_socket < 0) return;
    // A watcher that is gone must not end the wizard with SIGPIPE.
    while (::send(watcher_socket, &message, sizeof message, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

}  // namespace

std::expected<void, Error> prepare_watcher() {
    std::lock_guard lock(watcher_lock);
    if (watcher_socket >= 0) return {};
    auto started = start_watcher();
    if (!started) return std::unexpected(started.error());
    watcher_socket = *started;
    return {};
}

int watcher_socket_for_child() {
    std::lock_guard lock(watcher_lock);
    return watcher_socket;
}

void register_own_group(int socket) {
    // One message of a packet socket arrives whole, whichever thread of the wizard sends too.
    const std::int32_t message = static_cast<std::int32_t>(::getpid());
    while (::send(socket, &message, sizeof message, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

void release_group(pid_t group) { send_message(-static_cast<std::int32_t>(group)); }

}  // namespace platform::posix
