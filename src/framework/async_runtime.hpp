#pragma once
// The worker pool on which page commands run as tasks. Tasks are started and let go: nobody waits
// for them. An exception that escapes a task is that task's fatal error: it is reported on
// standard error and ends only that task.

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace framework {

class AsyncRuntime {
public:
    // Starts `workers` threads (0: one per hardware thread, at least two). When the system refuses
    // one, the threads started before it end again and the error says which thread failed and why.
    static std::expected<AsyncRuntime, std::string> start(std::size_t workers = 0);

    // The same for tests and tools, where a refused thread is a fatal error.
    explicit AsyncRuntime(std::size_t workers = 0);

    AsyncRuntime(AsyncRuntime&&) noexcept;
    AsyncRuntime& operator=(AsyncRuntime&&) noexcept;
    ~AsyncRuntime();  // drops the tasks not yet started and waits for the running ones

    void spawn(std::function<void()> task);

    // Waits until every task spawned so far has ended and stops the workers (tests only; the
    // program ends with its process instead).
    void join();

private:
    struct Impl;
    explicit AsyncRuntime(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace framework
