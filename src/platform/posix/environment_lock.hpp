#pragma once
// glibc's setenv is not safe against concurrent getenv or against posix_spawn reading `environ`,
// and the install thread replaces PATH while other threads may start programs. Readers and
// spawners share this lock; replacing PATH takes it alone.

#include <shared_mutex>

namespace platform::posix {

std::shared_mutex& environment_lock();

}  // namespace platform::posix
