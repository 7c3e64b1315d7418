#include "framework/windows/webview2_loader.hpp"

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/platform.hpp"

extern "C" const std::byte stelvane_webview2_loader_data[];
extern "C" const std::uint64_t stelvane_webview2_loader_size;

namespace framework::windows {
namespace {

constexpr wchar_t LOADER_FILE[] = L"WebView2Loader.dll";

std::span<const std::byte> carried_loader() {
    return {stelvane_webview2_loader_data, static_cast<std::size_t>(stelvane_webview2_loader_size)};
}

std::string failure(std::string_view what, const platform::Error& error) {
    return std::string(what) + ": " + error.message;
}

// The loader file opened so that nobody can change or replace it while it is open: between the
// digest check and the load, the file loaded is the file checked.
class HeldFile {
public:
    explicit HeldFile(const std::filesystem::path& path)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~HeldFile() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }

    // Whether the content is exactly `expected`, judged by its SHA-256.
    bool has_digest(const platform::Sha256Digest& expected) const {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(handle_, &size) || size.QuadPart != static_cast<LONGLONG>(carried_loader().size())) {
            return false;
        }
        std::string content(static_cast<std::size_t>(size.QuadPart), '\0');
        DWORD read = 0;
        if (!ReadFile(handle_, content.data(), static_cast<DWORD>(content.size()), &read, nullptr) ||
            read != content.size()) {
            return false;
        }
        const auto digest = platform::sha256(std::as_bytes(std::span(content)));
        return digest && *digest == expected;
    }

private:
    HANDLE handle_;
};

// Loads the loader at `path`, which the caller holds open and has checked.
std::expected<CreateEnvironmentFunction, std::string> load_held(const std::filesystem::path& path) {
    // Its only import, KERNEL32, comes from the system folder, whatever folder the program was
    // started from.
    const HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) {
        return std::unexpected(failure("cannot load the web view loader " + platform::path_text(path),
                                       platform::last_os_error()));
    }
    const FARPROC entry = GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions");
    if (!entry) {
        return std::unexpected(failure("the web view loader has no environment entry point", platform::last_os_error()));
    }
    return reinterpret_cast<CreateEnvironmentFunction>(reinterpret_cast<void*>(entry));
}

}  // namespace

std::filesystem::path loader_path(const std::filesystem::path& folder) { return folder / LOADER_FILE; }

std::expected<CreateEnvironmentFunction, std::string> load_webview2_loader(const std::filesystem::path& folder) {
    const std::filesystem::path path = loader_path(folder);
    const auto digest = platform::sha256(carried_loader());
    if (!digest) return std::unexpected(failure("cannot check the web view loader", digest.error()));
    const platform::Sha256Digest& expected = *digest;
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            const HeldFile file(path);
            if (file.is_open() && file.has_digest(expected)) return load_held(path);
        }  // closed again: the file is replaced below, which an open handle would refuse
        if (attempt > 0) break;
        // Missing, or not the carried copy (an earlier program's, or damaged): written anew.
        if (auto written = platform::write_file(path, carried_loader()); !written) {
            return std::unexpected(failure("cannot write the web view loader " + platform::path_text(path), written.error()));
        }
    }
    return std::unexpected("the web view loader " + platform::path_text(path) + " does not match the copy this program carries");
}

}  // namespace framework::windows
