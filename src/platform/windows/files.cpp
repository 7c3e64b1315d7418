#include <algorithm>
#include <vector>
#include <windows.h>

#include "platform/platform.hpp"
#include "platform/staging_name.hpp"
#include "platform/windows/handle.hpp"
#include "platform/windows/owner_access.hpp"

namespace platform {
namespace {

using windows::Handle;

// ReadFile and WriteFile move at most a DWORD of bytes per call.
constexpr std::size_t MAX_CHUNK = 1u << 30;

// Where the new content finally lies: what the path leads to once every link on it is followed
// (the links themselves stay as they are), or the path itself when nothing is there yet. Asked of
// every existing entry, not only of those marked as links: Wine shows a Unix symbolic link as a
// plain file, and follows it only when opening.
Path final_target(const Path& path) {
    const Handle target(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!target) return path;
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(target.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return path;
        if (length < buffer.size()) {
            buffer.resize(length);
            return Path(buffer);
        }
        buffer.resize(length);
    }
}

struct NewFile {
    Handle file;
    Path path;
};

// A file of a fresh random name beside `target`, created only if no entry holds that name, so
// that no file of the user's is ever opened, overwritten or later removed in its place.
std::expected<NewFile, Error> create_beside(const Path& target, FileAccess access) {
    std::optional<windows::OwnerOnlyAccess> owner_only;
    if (access == FileAccess::owner_only) {
        auto made = windows::OwnerOnlyAccess::make();
        if (!made) return std::unexpected(made.error());
        owner_only.emplace(*std::move(made));
    }
    for (;;) {
        staging::RandomBits random{};
        if (auto filled = random_bytes(random); !filled) return std::unexpected(filled.error());
        Path path = target.parent_path() / staging::staging_name<wchar_t>(target.filename().native(), random);
        Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, owner_only ? owner_only->attributes() : nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) return NewFile{std::move(file), std::move(path)};
        if (GetLastError() != ERROR_FILE_EXISTS) return std::unexpected(last_os_error());
    }
}

// Removes the staging files of `target` that writes cut short left behind. Only plain files:
// staging files are made as such, so a folder or a link of such a name is not one. The names come
// from a listing of the whole folder, compared in full: a search pattern would match short names
// too. What cannot be removed (held open, read-only) stays, and the write goes on: the old copy
// changes nothing about the new content.
void remove_leftover_staging_files(const Path& target) {
    const std::wstring name = target.filename().native();
    const Path folder = target.parent_path();
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                           nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<Path> leftovers;
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        if (staging::is_staging_name<wchar_t>(found.cFileName, name)) leftovers.push_back(folder / found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    for (const Path& leftover : leftovers) DeleteFileW(leftover.c_str());
}

std::expected<void, Error> fill(Handle& file, std::span<const std::byte> data) {
    while (!data.empty()) {
        const auto chunk = static_cast<DWORD>(std::min(data.size(), MAX_CHUNK));
        DWORD written = 0;
        if (!WriteFile(file.get(), data.data(), chunk, &written, nullptr)) return std::unexpected(last_os_error());
        data = data.subspan(written);
    }
    // On disk before the rename, so that a power cut leaves the old content or the new, whole.
    if (!FlushFileBuffers(file.get())) return std::unexpected(last_os_error());
    // A failed close can be a failed write that the system had deferred.
    if (!CloseHandle(file.release())) return std::unexpected(last_os_error());
    return {};
}

}  // namespace

bool entry_exists(const Path& path) {
    // Opening with no access reads only metadata; backup semantics lets folders open too, and
    // the open follows links to their target.
    const Handle entry(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return static_cast<bool>(entry);
}

std::expected<void, Error> write_file(const Path& path, std::span<const std::byte> data, FileAccess access) {
    const Path target = final_target(path);
    remove_leftover_staging_files(target);
    auto created = create_beside(target, access);
    if (!created) return std::unexpected(created.error());
    auto written = fill(created->file, data);
    if (written && !MoveFileExW(created->path.c_str(), target.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        written = std::unexpected(last_os_error());
    }
    if (!written) {
        created->file.reset();
        DeleteFileW(created->path.c_str());
    }
    return written;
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
