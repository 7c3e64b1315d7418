// Loaded into a program with LD_PRELOAD, it stands in for pthread_create: the first
// STELVANE_THREADS_ALLOWED thread creations go to the system's, every later one fails with EAGAIN,
// as when the system runs out of threads or address space.

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <pthread.h>

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                              void* argument) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto system_create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    static std::atomic<long> left = [] {
        const char* allowed = std::getenv("STELVANE_THREADS_ALLOWED");
        return allowed ? std::atol(allowed) : 0L;
    }();
    if (left.fetch_sub(1) <= 0) return EAGAIN;
    return system_create(thread, attributes, body, argument);
}
