#include "framework/windows/webview2_loader.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/platform.hpp"
#include "text/hex.hpp"

extern "C" const std::byte stelvane_webview2_loader_data[];
extern "C" const std::uint64_t stelvane_webview2_loader_size;

namespace framework::windows {
namespace {

constexpr std::size_t NAME_DIGITS = 16;
// How long a file that cannot be opened for reading is waited for: two seconds.
constexpr int SHARING_ATTEMPTS = 40;
constexpr DWORD SHARING_PAUSE_MS = 50;

std::span<const std::byte> carried_loader() {
    return {stelvane_webview2_loader_data, static_cast<std::size_t>(stelvane_webview2_loader_size)};
}

std::string failure(std::string_view what, const platform::Error& error) {
    return std::string(what) + ": " + error.message;
}

std::expected<platform::Sha256Digest, std::string> carried_digest() {
    auto digest = platform::sha256(carried_loader());
    if (!digest) return std::unexpected(failure("cannot check the web view loader", digest.error()));
    return *digest;
}

std::filesystem::path file_for(const std::filesystem::path& folder, const platform::Sha256Digest& digest) {
    const std::string digits = text::lower_hex(std::span(digest).first(NAME_DIGITS / 2));
    return folder / platform::path_from_text("WebView2Loader-" + digits + ".dll");
}

// The loader file opened so that nobody can change or replace it while it is open: between the
// digest check and the load, the file loaded is the file checked.
class HeldFile {
public:
    explicit HeldFile(const std::filesystem::path& path)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)),
          open_error_(handle_ == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS) {}
    ~HeldFile() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Why it could not be opened.
    DWORD open_error() const { return open_error_; }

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
    DWORD open_error_;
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

std::expected<std::filesystem::path, std::string> loader_path(const std::filesystem::path& folder) {
    const auto digest = carried_digest();
    if (!digest) return std::unexpected(digest.error());
    return file_for(folder, *digest);
}

std::expected<CreateEnvironmentFunction, std::string> load_webview2_loader(const std::filesystem::path& folder) {
    const auto expected = carried_digest();
    if (!expected) return std::unexpected(expected.error());
    const std::filesystem::path path = file_for(folder, *expected);
    bool written = false;
    std::optional<platform::Error> write_failure;
    for (int refused = 0;;) {
        {
            const HeldFile file(path);
            if (file.is_open() && file.has_digest(*expected)) return load_held(path);
            // Another copy of the program holds the file in a way that excludes readers only for
            // a moment (while it renames its new copy into place); another program may hold it so
            // for good.
            if (!file.is_open() && file.open_error() == ERROR_SHARING_VIOLATION) {
                if (++refused == SHARING_ATTEMPTS) {
                    return std::unexpected(failure("the web view loader " + platform::path_text(path) +
                                                       " is in use by another program",
                                                   platform::Error{platform::os_error_text(ERROR_SHARING_VIOLATION)}));
                }
                Sleep(SHARING_PAUSE_MS);
                continue;
            }
        }  // closed again: the file is replaced below, which an open handle would refuse
        if (written || write_failure) break;
        // Missing, or not the carried copy (damaged): written anew. When that fails, another copy
        // of the program may just have written the file and hold it, so it is checked again.
        if (auto done = platform::write_file(path, carried_loader()); done) {
            written = true;
        } else {
            write_failure = done.error();
        }
    }
    if (write_failure) {
        return std::unexpected(failure("cannot write the web view loader " + platform::path_text(path), *write_failure));
    }
    return std::unexpected("the web view loader " + platform::path_text(path) + " does not match the copy this program carries");
}

}  // namespace framework::windows
