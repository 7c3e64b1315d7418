#include "platform/posix/child_reaper.hpp"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::posix {
namespace {

constexpr int WATCHER_SOCKET = 3;
constexpr int MAX_GROUPS = 256;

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

    pid_t groups[MAX_GROUPS];
    int count = 0;
    for (;;) {
        std::int32_t message = 0;
        const ssize_t got = ::recv(WATCHER_SOCKET, &message, sizeof message, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // the wizard's process has ended
        if (got != sizeof message || message == 0) continue;
        if (message > 0) {
            if (count < MAX_GROUPS) groups[count++] = message;
            continue;
        }
        for (int i = 0; i < count; ++i) {
            if (groups[i] == -message) {
                groups[i] = groups[--count];
                break;
            }
        }
    }
    for (int i = 0; i < count; ++i) ::kill(-groups[i], SIGKILL);
    ::_exit(0);
}

int start_watcher() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) watcher_main(ends[1]);
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        return -1;
    }
    return ends[0];
}

int watcher_socket() {
    static const int socket = start_watcher();
    return socket;
}

void send_message(std::int32_t message) {
    const int socket = watcher_socket();
    if (socket < 0) return;
    // A watcher that is gone must not end the wizard with SIGPIPE.
    while (::send(socket, &message, sizeof message, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

}  // namespace

void prepare_watcher() { (void)watcher_socket(); }

void watch_group(pid_t group) { send_message(static_cast<std::int32_t>(group)); }

void unwatch_group(pid_t group) { send_message(-static_cast<std::int32_t>(group)); }

}  // namespace platform::posix
