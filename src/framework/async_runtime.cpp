/*
 * Runs spawned tasks on a fixed set of threads that all call run() on one io_context. start()
 * builds the Impl and launches the threads one by one; when one cannot be made, it ends the
 * threads already running before it reports which one failed. spawn() posts a wrapper that catches
 * any exception, so one task's failure is printed and its worker goes on. join() and the
 * destructor both go through finish(), but the destructor stops the context first, so queued tasks
 * that have not begun are dropped rather than run.
 */
#include "framework/async_runtime.hpp"

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <cstdio>
#include <exception>
#include <thread>
#include <vector>

#include "framework/fatal.hpp"

namespace framework {

// The workers are threads of our own running one io_context, not an asio::thread_pool: when the
// system refuses a thread, that pool's constructor waits for the threads it already started, which
// never end, and start-up hangs.
struct AsyncRuntime::Impl {
    asio::io_context context;
    // Without this guard run() would return as soon as the queue is empty, and every worker would
    // end before the first task is posted.
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(context);
    std::vector<std::thread> workers;

    // Lets the workers end once the queue is empty, and waits for them.
    void finish() {
        // Releasing the guard lets run() return once no handler is left, so the joins below end
        // after the queue drains instead of waiting forever.
        work.reset();
        for (std::thread& worker : workers) {
            if (worker.joinable()) worker.join();
        }
        workers.clear();
    }

    ~Impl() {
        // stop() before finish() makes each worker leave run() after its current handler,
        // abandoning the tasks still queued.
        context.stop();
        finish();
    }
};

namespace {

std::size_t worker_count(std::size_t requested) {
    // Zero picks the hardware count with a floor of two: hardware_concurrency() returning 0
    // (unknown) or 1 still gives 2 workers, while 8 gives 8.
    if (requested != 0) return requested;
    return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

}  // namespace

std::expected<AsyncRuntime, std::string> AsyncRuntime::start(std::size_t workers) {
    const std::size_t count = worker_count(workers);
    try {
        auto impl = std::make_unique<Impl>();
        impl->workers.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            try {
                // The lambda keeps a pointer to the context, which stays in place because Impl
                // lives on the heap and moves only as a unique_ptr.
                impl->workers.emplace_back([context = &impl->context] { context->run(); });
            } catch (const std::exception& e) {
                // When thread 3 of 4 fails, finish() ends threads 1 and 2, so nothing is still
                // running on the context when Impl is destroyed.
                impl->finish();
                return std::unexpected("cannot start worker thread " + std::to_string(i + 1) + " of " +
                                       std::to_string(count) + ": " + e.what());
            }
        }
        return AsyncRuntime(std::move(impl));
    } catch (const std::exception& e) {
        // Catches failures before any thread exists, from make_unique or reserve.
        return std::unexpected(std::string("cannot set up the worker pool: ") + e.what());
    }
}

AsyncRuntime::AsyncRuntime(std::size_t workers) {
    auto started = start(workers);
    if (!started) fatal_error("failed to start the async runtime: " + started.error());
    // Takes over the pool that start() built; the emptied temporary then has nothing to destroy.
    impl_ = std::move(started->impl_);
}

AsyncRuntime::AsyncRuntime(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AsyncRuntime::AsyncRuntime(AsyncRuntime&&) noexcept = default;
AsyncRuntime& AsyncRuntime::operator=(AsyncRuntime&&) noexcept = default;
AsyncRuntime::~AsyncRuntime() = default;

void AsyncRuntime::spawn(std::function<void()> task) {
    // The task is moved into the posted handler and spawn returns at once; the catch keeps an
    // exception from leaving run(), where in a std::thread it would call std::terminate.
    asio::post(impl_->context, [task = std::move(task)] {
        try {
            task();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "task ended by a fatal error: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "task ended by a fatal error\n");
        }
    });
}

// Unlike the destructor, no stop() here, so every queued task still runs before the workers end.
void AsyncRuntime::join() { impl_->finish(); }

}  // namespace framework
