// Folder operations through the Win32 calls themselves, so that a failure carries Windows' own
// code and wording ("系统找不到指定的文件。 (os error 2)").
#include <windows.h>

#include "platform/platform.hpp"

namespace platform {
namespace {

bool is_folder(const Path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// Creates `dir` and any missing ancestors. It first tries `dir` alone. Only on
// ERROR_PATH_NOT_FOUND does it recurse on the parent and then try again. For example, "C:\a\b"
// with neither folder present makes "C:\a" first, then "C:\a\b". A folder that already exists
// counts as success.
std::expected<void, Error> create_folders(const Path& dir) {
    if (CreateDirectoryW(dir.c_str(), nullptr)) return {};
    DWORD code = GetLastError();
    // ERROR_ALREADY_EXISTS is also reported when a file holds the name, so the is_folder check
    // makes that case a failure.
    if (code == ERROR_ALREADY_EXISTS && is_folder(dir)) return {};
    if (code == ERROR_PATH_NOT_FOUND) {
        const Path parent = dir.parent_path();
        // A root, whose parent is empty or itself, stops the recursion with the original error.
        if (parent.empty() || parent == dir) return std::unexpected(Error{os_error_text(static_cast<int>(code))});
        if (auto made = create_folders(parent); !made) return made;
        if (CreateDirectoryW(dir.c_str(), nullptr)) return {};
        code = GetLastError();
        if (code == ERROR_ALREADY_EXISTS && is_folder(dir)) return {};
    }
    return std::unexpected(Error{os_error_text(static_cast<int>(code))});
}

std::expected<void, Error> rename_entry(const Path& from, const Path& to) {
    // MOVEFILE_REPLACE_EXISTING lets the move overwrite an existing file at `to`.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return std::unexpected(last_os_error());
    return {};
}

std::expected<void, Error> remove_file(const Path& path) {
    if (DeleteFileW(path.c_str())) return {};
    // The first error is taken now, before GetFileAttributesW can overwrite the thread's last
    // error.
    const Error failure = last_os_error();
    // Windows refuses to delete a file marked read-only until the mark is cleared.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // Only a read-only file that is not a folder gets the second attempt; every other failure
    // reports the first error.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY) ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return std::unexpected(failure);
    }
    // Only the read-only bit is cleared; every other attribute is kept.
    if (!SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) return std::unexpected(last_os_error());
    if (DeleteFileW(path.c_str())) return {};
    const Error second = last_os_error();
    // If the second delete also fails, the original attributes are put back. The restore's result
    // is ignored, and the delete's error is reported.
    SetFileAttributesW(path.c_str(), attributes);
    return std::unexpected(second);
}

std::expected<void, Error> remove_empty_folder(const Path& dir) {
    if (!RemoveDirectoryW(dir.c_str())) return std::unexpected(last_os_error());
    return {};
}

std::expected<std::vector<Path>, Error> list_folder(const Path& dir) {
    WIN32_FIND_DATAW found{};
    // Lists everything in `dir` through the "*" pattern. FindExInfoBasic leaves out short names,
    // which this code does not use.
    const HANDLE search = FindFirstFileExW((dir / L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
    std::vector<Path> entries;
    if (search == INVALID_HANDLE_VALUE) {
        // A drive's root folder lists no "." or "..", so an empty one finds nothing at all.
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND && is_folder(dir)) return entries;
        return std::unexpected(Error{os_error_text(static_cast<int>(code))});
    }
    do {
        const std::wstring_view name = found.cFileName;
        // Entries are full paths under `dir`, in the order the search returns them.
        if (name != L"." && name != L"..") entries.push_back(dir / found.cFileName);
    } while (FindNextFileW(search, &found));
    // The reason the loop stopped is read before FindClose runs. ERROR_NO_MORE_FILES marks a
    // normal end, and any other code is a failed listing.
    const DWORD code = GetLastError();
    FindClose(search);
    if (code != ERROR_NO_MORE_FILES) return std::unexpected(Error{os_error_text(static_cast<int>(code))});
    return entries;
}

}  // namespace platform
