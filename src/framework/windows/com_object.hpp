#pragma once
// The IUnknown of a COM object of ours: the interfaces it implements, each known by its IID, and a
// reference count that deletes the object with the last reference. Objects start with one
// reference, which ComRef::adopt takes over.

#include <unknwn.h>

#include <array>
#include <atomic>
#include <cstddef>

namespace framework::windows {

template <class First, class... Rest>
class ComObject : public First, public Rest... {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        // Each interface has a base of its own, so each IID has its own pointer into the object;
        // IUnknown is the first interface's.
        const std::array<void*, 1 + sizeof...(Rest)> interfaces{static_cast<First*>(this), static_cast<Rest*>(this)...};
        *out = iid == IID_IUnknown ? interfaces[0] : nullptr;
        for (std::size_t i = 0; i < iids_.size() && !*out; ++i) {
            if (iid == *iids_[i]) *out = interfaces[i];
        }
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    // The IIDs of First and Rest, in that order.
    explicit ComObject(std::array<const IID*, 1 + sizeof...(Rest)> iids) : iids_(iids) {}
    virtual ~ComObject() = default;

private:
    std::array<const IID*, 1 + sizeof...(Rest)> iids_;
    std::atomic<ULONG> references_{1};
};

}  // namespace framework::windows
