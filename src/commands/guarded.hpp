#pragma once
// A value behind a lock of its own. A holder that leaves its critical section by an exception
// poisons the lock for good: every later attempt to take it throws PoisonedLock, which ends the
// task or thread that tried (the async runtime and the install thread catch it at their top).

#include <exception>
#include <mutex>
#include <stdexcept>

namespace commands {

struct PoisonedLock : std::runtime_error {
    PoisonedLock() : std::runtime_error("a lock of the install state is poisoned") {}
};

template <class T>
class Guarded {
public:
    class Access {
    public:
        explicit Access(Guarded& owner)
            : owner_(owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {
            if (owner_.poisoned_) throw PoisonedLock();
        }
        ~Access() {
            if (std::uncaught_exceptions() > exceptions_) owner_.poisoned_ = true;
        }
        Access(const Access&) = delete;
        Access& operator=(const Access&) = delete;

        T& operator*() { return owner_.value_; }
        T* operator->() { return &owner_.value_; }

    private:
        Guarded& owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };

    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}

    Access lock() { return Access(*this); }

private:
    std::mutex mutex_;
    bool poisoned_ = false;  // written and read only under mutex_
    T value_{};
};

}  // namespace commands
