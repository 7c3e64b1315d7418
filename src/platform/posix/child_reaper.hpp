#pragma once
// Captured children end with the wizard's process, however it ends: the window's close ends it
// with _Exit, which runs no handlers, and a signal may end it too. Each captured child leads a
// process group of its own, and a watcher process kills the groups still registered when the
// wizard's end of their socket closes. That reaches the grandchildren too (npm's node), which a
// parent-death signal on the direct child alone would leave running, and a group stays registered
// after its leader has ended for as long as anything it started is still in it.

#include <expected>
#include <sys/types.h>

#include "platform/platform.hpp"

namespace platform::posix {

// Starts the watcher unless it runs already; done before a child's pipes exist, so that the fork
// copies none of them. Fails when it cannot be started, and the next call tries again: a captured
// child must not start without it.
std::expected<void, Error> prepare_watcher();
// The wizard's end of the watcher's socket, once prepare_watcher() has succeeded.
int watcher_socket_for_child();
// Registers the calling process's own group for the kill at the wizard's end. Called by the
// captured child itself, between vfork and exec, with watcher_socket_for_child(): registered
// before it runs anything, so that nothing it starts can outlive a wizard that ends at once.
// Async-signal-safe.
void register_own_group(int socket);
// After the group's leader has been reaped: the watcher forgets the group once no process is left
// in it, and kills what is left at the wizard's end until then.
void release_group(pid_t group);

}  // namespace platform::posix
