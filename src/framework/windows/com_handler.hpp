#pragma once
// The web view reports results and events to handler objects with a single Invoke method; this
// makes one from a function of the same arguments.

#include <unknwn.h>

#include <atomic>
#include <functional>
#include <utility>

#include "framework/windows/com_ref.hpp"

namespace framework::windows {

template <class Interface, class Invoke = decltype(&Interface::Invoke)>
class ComHandler;

template <class Interface, class... Args>
class ComHandler<Interface, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> final : public Interface {
public:
    using Function = std::function<HRESULT(Args...)>;
    ComHandler(const IID& iid, Function function) : iid_(iid), function_(std::move(function)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == iid_) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

private:
    ~ComHandler() = default;
    const IID& iid_;
    Function function_;
    std::atomic<ULONG> references_{1};
};

// A new handler for `Interface` (whose IID is `iid`) that calls `function`.
template <class Interface, class Function>
ComRef<Interface> make_handler(const IID& iid, Function function) {
    return ComRef<Interface>::adopt(new ComHandler<Interface>(iid, std::move(function)));
}

}  // namespace framework::windows
