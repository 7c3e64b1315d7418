#pragma once
// An owning reference to a COM object: Release when it goes, AddRef when it is copied.

#include <unknwn.h>

#include <utility>

namespace framework::windows {

template <class T>
class ComRef {
public:
    ComRef() = default;
    // Takes over a reference the caller already owns.
    static ComRef adopt(T* owned) {
        ComRef ref;
        ref.ptr_ = owned;
        return ref;
    }
    ComRef(const ComRef& other) : ptr_(other.ptr_) {
        if (ptr_) ptr_->AddRef();
    }
    ComRef(ComRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ComRef& operator=(ComRef other) noexcept {
        std::swap(ptr_, other.ptr_);
        return *this;
    }
    ~ComRef() {
        if (ptr_) ptr_->Release();
    }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

    // For the out-parameter of a COM call: drops what was held first.
    T** put() {
        *this = ComRef();
        return &ptr_;
    }

    // The same object under another of its interfaces; empty when it has none.
    template <class U>
    ComRef<U> query(REFIID iid) const {
        ComRef<U> other;
        if (ptr_) ptr_->QueryInterface(iid, reinterpret_cast<void**>(other.put()));
        return other;
    }

private:
    T* ptr_ = nullptr;
};

}  // namespace framework::windows
