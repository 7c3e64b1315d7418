#include <windows.h>

#include "platform/platform.hpp"
#include "platform/windows/handle.hpp"
#include "platform/windows/wide_text.hpp"

namespace platform {
namespace {

struct ThreadJob {
    const std::function<void()>* body;
    std::wstring name;
};

// SetThreadDescription exists from Windows 10 1607 on and is missing from older import
// libraries, so it is looked up when needed.
void name_current_thread(const std::wstring& name) {
    using Describe = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (!kernel) return;
    const auto describe = reinterpret_cast<Describe>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetThreadDescription")));
    if (describe) describe(GetCurrentThread(), name.c_str());
}

// noexcept: an escaping exception ends the process here instead of unwinding into the system.
DWORD WINAPI trampoline(void* raw) noexcept {
    auto* job = static_cast<ThreadJob*>(raw);
    name_current_thread(job->name);
    (*job->body)();
    return 0;
}

}  // namespace

std::expected<void, Error> run_on_thread_and_wait(std::size_t stack_bytes, const char* name,
                                                  const std::function<void()>& body) {
    ThreadJob job{&body, windows::to_wide(name ? name : "")};
    // The size is the stack's reservation, not merely its first commitment.
    const windows::Handle thread(CreateThread(nullptr, stack_bytes, &trampoline, &job,
                                              STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (!thread) return std::unexpected(last_os_error());
    WaitForSingleObject(thread.get(), INFINITE);
    return {};
}

}  // namespace platform
