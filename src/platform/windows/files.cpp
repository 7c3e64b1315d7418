#include <algorithm>
#include <windows.h>

#include "platform/platform.hpp"
#include "platform/windows/handle.hpp"

namespace platform {
namespace {

using windows::Handle;

// ReadFile and WriteFile move at most a DWORD of bytes per call.
constexpr std::size_t MAX_CHUNK = 1u << 30;

}  // namespace

bool entry_exists(const Path& path) {
    // Opening with no access reads only metadata; backup semantics lets folders open too, and
    // the open follows links to their target.
    const Handle entry(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return static_cast<bool>(entry);
}

// A file in the user's profile inherits the profile's access list, which already keeps other
// users out; `owner_only` therefore needs nothing more here.
std::expected<void, Error> write_file(const Path& path, std::span<const std::byte> data, FileAccess) {
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::unexpected(last_os_error());
    while (!data.empty()) {
        const auto chunk = static_cast<DWORD>(std::min(data.size(), MAX_CHUNK));
        DWORD written = 0;
        if (!WriteFile(file.get(), data.data(), chunk, &written, nullptr)) {
            return std::unexpected(last_os_error());
        }
        data = data.subspan(written);
    }
    // A failed close can be a failed write that the system had deferred.
    if (!CloseHandle(file.release())) return std::unexpected(last_os_error());
    return {};
}

std::expected<std::string, Error> read_file(const Path& path) {
    const Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return std::unexpected(last_os_error());
    std::string content;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return std::unexpected(last_os_error());
        if (got == 0) return content;
        content.append(buffer, got);
    }
}

}  // namespace platform
