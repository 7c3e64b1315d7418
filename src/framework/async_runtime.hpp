#pragma once
// The worker pool on which page commands run as tasks. Tasks are started and let go: nobody waits
// for them. An exception that escapes a task is that task's fatal error: it is reported on
// standard error and ends only that task.

#include <cstddef>
#include <functional>
#include <memory>

namespace framework {

class AsyncRuntime {
public:
    explicit AsyncRuntime(std::size_t workers = 0);  // 0: one per hardware thread, at least two
    ~AsyncRuntime();
    AsyncRuntime(const AsyncRuntime&) = delete;
    AsyncRuntime& operator=(const AsyncRuntime&) = delete;

    void spawn(std::function<void()> task);

    // Waits until every task spawned so far has ended and stops the workers (tests only; the
    // program ends with its process instead).
    void join();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace framework
