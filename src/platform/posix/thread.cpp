/*
 * Runs a callable on a new pthread with a chosen stack size and name, and blocks until it ends.
 * ThreadJob carries pointers to the body and the name into trampoline. They stay valid because the
 * caller joins before returning.
 */
#include <pthread.h>

#include "platform/platform.hpp"

namespace platform {
namespace {

struct ThreadJob {
    const std::function<void()>* body;
    const char* name;
};

// noexcept: an escaping exception ends the process here instead of unwinding into the C library.
void* trampoline(void* raw) noexcept {
    auto* job = static_cast<ThreadJob*>(raw);
    pthread_setname_np(pthread_self(), job->name);
    (*job->body)();
    return nullptr;
}

}  // namespace

std::expected<void, Error> run_on_thread_and_wait(std::size_t stack_bytes, const char* name,
                                                  const std::function<void()>& body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // If the system rejects the stack size, no thread is created and that code is returned as the
    // Error.
    int rc = pthread_attr_setstacksize(&attr, stack_bytes);
    ThreadJob job{&body, name};
    pthread_t thread{};
    if (rc == 0) rc = pthread_create(&thread, &attr, &trampoline, &job);
    // The attributes are destroyed on both the success and the failure path.
    pthread_attr_destroy(&attr);
    if (rc != 0) return std::unexpected(Error{os_error_text(rc)});
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace platform
