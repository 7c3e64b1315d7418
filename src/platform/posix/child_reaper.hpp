#pragma once
// Captured children end with the wizard's process, however it ends: the window's close ends it
// with _Exit, which runs no handlers, and a signal may end it too. Each captured child leads a
// process group of its own, and a watcher process forked once kills the groups still registered
// when the wizard's end of their socket closes. That reaches the grandchildren too (npm's node),
// which a parent-death signal on the direct child alone would leave running.

#include <sys/types.h>

namespace platform::posix {

// Starts the watcher unless it runs already; done before a child's pipes exist, so that the fork
// copies none of them.
void prepare_watcher();
// Registers the process group `group` (the captured child's pid) for the kill at the wizard's
// end, and removes it again; both are no-ops when the watcher could not be started.
void watch_group(pid_t group);
void unwatch_group(pid_t group);

}  // namespace platform::posix
