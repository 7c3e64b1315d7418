#pragma once
// The web view reports results and events to handler objects with a single Invoke method; this
// makes one from a function of the same arguments.

#include <unknwn.h>

#include <functional>
#include <utility>

#include "framework/windows/com_object.hpp"
#include "framework/windows/com_ref.hpp"

namespace framework::windows {

template <class Interface, class Invoke = decltype(&Interface::Invoke)>
class ComHandler;

template <class Interface, class... Args>
class ComHandler<Interface, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> final : public ComObject<Interface> {
public:
    using Function = std::function<HRESULT(Args...)>;
    ComHandler(const IID& iid, Function function) : ComObject<Interface>({&iid}), function_(std::move(function)) {}

    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

private:
    ~ComHandler() override = default;
    Function function_;
};

// A new handler for `Interface` (whose IID is `iid`) that calls `function`.
template <class Interface, class Function>
ComRef<Interface> make_handler(const IID& iid, Function function) {
    return ComRef<Interface>::adopt(new ComHandler<Interface>(iid, std::move(function)));
}

}  // namespace framework::windows
