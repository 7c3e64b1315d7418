#pragma once
// What the stand-in's objects share: their IUnknown, the rules every call of theirs goes by, and
// the way they answer later. Internal to the stand-in.

#include <windows.h>

#include "WebView2.h"

#include <atomic>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "fake_runtime.hpp"
#include "framework/windows/com_ref.hpp"

namespace fake {

using framework::windows::ComRef;

// IUnknown for a fake whose interfaces form one chain (each derives from the one before), so one
// object pointer serves every IID of the chain.
template <class Interface>
class Object : public Interface {
public:
    explicit Object(std::initializer_list<const IID*> iids) : iids_(iids) {}
    explicit Object(std::vector<const IID*> iids) : iids_(std::move(iids)) {}
    virtual ~Object() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        bool known = iid == IID_IUnknown;
        for (const IID* own : iids_) known = known || iid == *own;
        if (!known) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<Interface*>(this);
        this->AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

private:
    std::vector<const IID*> iids_;
    std::atomic<ULONG> references_{1};
};

template <class T>
ComRef<T> make(T* object) {
    return ComRef<T>::adopt(object);
}

HRESULT out_string(const std::wstring& text, LPWSTR* out);

// Whether a call to an object of browser process `process` is taken: on the thread that asked for
// the environment only, as the runtime's objects are single-threaded, and not once that process
// has ended.
HRESULT admitted(unsigned process);

// The runtime reports results later, from the thread's message queue: the task runs from the
// message loop that the backend waits in.
void later(std::function<void()> task);

// The browser process the object belongs to.
struct OfProcess {
    const unsigned process = Runtime::instance().browser_process;
};

template <class T>
HRESULT keep(unsigned process, T*& slot, T* handler, EventRegistrationToken* token) {
    if (const HRESULT taken = admitted(process); FAILED(taken)) return taken;
    if (!handler || !token) return E_POINTER;
    handler->AddRef();
    if (slot) slot->Release();
    slot = handler;
    token->value = 1;
    return S_OK;
}

// A response the environment made; the request's arguments read it back.
class ResourceResponse final : public Object<ICoreWebView2WebResourceResponse> {
public:
    explicit ResourceResponse(Response made)
        : Object({&IID_ICoreWebView2WebResourceResponse}), response(std::move(made)) {}
    HRESULT STDMETHODCALLTYPE get_Content(IStream**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_StatusCode(int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR) override { return E_NOTIMPL; }

    Response response;
};

// A new environment, as the runtime makes it when asked through the factory.
ComRef<ICoreWebView2Environment> make_environment();

}  // namespace fake
