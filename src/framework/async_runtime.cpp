#include "framework/async_runtime.hpp"

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <cstdio>
#include <exception>
#include <thread>

namespace framework {

struct AsyncRuntime::Impl {
    explicit Impl(std::size_t workers) : pool(workers) {}
    asio::thread_pool pool;
};

namespace {
std::size_t worker_count(std::size_t requested) {
    if (requested != 0) return requested;
    return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}
}  // namespace

AsyncRuntime::AsyncRuntime(std::size_t workers) : impl_(std::make_unique<Impl>(worker_count(workers))) {}

AsyncRuntime::~AsyncRuntime() = default;

void AsyncRuntime::spawn(std::function<void()> task) {
    asio::post(impl_->pool, [task = std::move(task)] {
        try {
            task();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "task ended by a fatal error: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "task ended by a fatal error\n");
        }
    });
}

void AsyncRuntime::join() { impl_->pool.join(); }

}  // namespace framework
