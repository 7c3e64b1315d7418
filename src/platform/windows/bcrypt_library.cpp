/*
 * Loads bcrypt.dll from the system folder once and fills a table with seven of its hashing and
 * random-number functions, looked up by name. load resolves each entry through find and returns
 * the first failure, if any. bcrypt_library keeps load's result in a function-local static, so
 * every caller gets the same table pointer or the same error for the life of the process.
 */
#include "platform/windows/bcrypt_library.hpp"

#include <string>

namespace platform::windows {
namespace {

constexpr wchar_t LIBRARY[] = L"bcrypt.dll";

template <typename Function>
std::expected<void, Error> find(HMODULE module, const char* name, Function& function) {
    const FARPROC found = GetProcAddress(module, name);
    if (!found) return std::unexpected(Error{std::string("bcrypt.dll has no ") + name + ": " + last_os_error().message});
    // The address is cast through void* to the exact pointer type of the field passed in, so the
    // field's declared type fixes the signature used for each call.
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(found));
    return {};
}

std::expected<BcryptLibrary, Error> load() {
    // The library and everything it imports come from the system folder, whatever the process's
    // search order.
    const HMODULE module = LoadLibraryExW(LIBRARY, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return std::unexpected(Error{"cannot load bcrypt.dll from the system folder: " + last_os_error().message});
    BcryptLibrary library{};
    // Every lookup runs, even after an earlier one fails; the loop below then reports the first
    // failure in table order.
    const std::expected<void, Error> found[] = {
        find(module, "BCryptOpenAlgorithmProvider", library.open_algorithm_provider),
        find(module, "BCryptCloseAlgorithmProvider", library.close_algorithm_provider),
        find(module, "BCryptCreateHash", library.create_hash),
        find(module, "BCryptHashData", library.hash_data),
        find(module, "BCryptFinishHash", library.finish_hash),
        find(module, "BCryptDestroyHash", library.destroy_hash),
        find(module, "BCryptGenRandom", library.gen_random),
    };
    for (const auto& each : found) {
        if (!each) return std::unexpected(each.error());
    }
    return library;
}

}  // namespace

std::expected<const BcryptLibrary*, Error> bcrypt_library() {
    // Loaded on first use and never unloaded; a static's initialisation is thread-safe.
    static const std::expected<BcryptLibrary, Error> library = load();
    // A failed load is cached too, so later calls get the same error without trying to load the
    // library again.
    if (!library) return std::unexpected(library.error());
    // The pointer refers to the static itself, so it stays valid until the process ends.
    return &*library;
}

}  // namespace platform::windows
