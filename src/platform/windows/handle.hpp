/*
 * Owns one Win32 handle and closes it with CloseHandle when the owner is destroyed, reset or
 * move-assigned over. It is move-only, so each handle has one owner. INVALID_HANDLE_VALUE is
 * stored as null, so operator bool treats both failure values the same.
 */
#pragma once
// Ownership of a Win32 handle: closed when the owner goes.

#include <utility>
#include <windows.h>

namespace platform::windows {

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : handle_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    // Hands the handle over without closing it; from then on, the caller must close it.
    HANDLE release() { return std::exchange(handle_, nullptr); }
    void reset() {
        if (handle_) CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

}  // namespace platform::windows
