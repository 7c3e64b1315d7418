#include <exception>
#include <pthread.h>

#include "platform/platform.hpp"

namespace platform {
namespace {

struct ThreadJob {
    const std::function<void()>* body;
    const char* name;
    std::exception_ptr failure;
};

void* trampoline(void* raw) {
    auto* job = static_cast<ThreadJob*>(raw);
    pthread_setname_np(pthread_self(), job->name);
    try {
        (*job->body)();
    } catch (...) {
        job->failure = std::current_exception();
    }
    return nullptr;
}

}  // namespace

// An exception that escapes `body` is rethrown here, on the waiting thread, after the join.
std::expected<void, Error> run_on_thread_and_wait(std::size_t stack_bytes, const char* name,
                                                  const std::function<void()>& body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int rc = pthread_attr_setstacksize(&attr, stack_bytes);
    ThreadJob job{&body, name, nullptr};
    pthread_t thread{};
    if (rc == 0) rc = pthread_create(&thread, &attr, &trampoline, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) return std::unexpected(Error{os_error_text(rc)});
    pthread_join(thread, nullptr);
    if (job.failure) std::rethrow_exception(job.failure);
    return {};
}

}  // namespace platform
