/*
 * Turns a bare program name into a file path by searching the system folder, the Windows folder
 * and then the absolute PATH entries, in that order. ".exe" is added to a name without an
 * extension. A name with a folder or root part is returned unchanged. Paths are normalised with
 * GetFullPathNameW so that is_command_script can recognise .cmd and .bat scripts, and
 * command_interpreter names the system folder's cmd.exe that runs them.
 */
#include "platform/windows/program_search.hpp"

#include <windows.h>

#include "platform/windows/wide_text.hpp"

namespace platform::windows {
namespace {

const Error PROGRAM_NOT_FOUND{"program not found"};

using FolderQuery = UINT(WINAPI*)(LPWSTR, UINT);

Path system_folder(FolderQuery query) {
    std::wstring buffer(MAX_PATH, L'\0');
    UINT length = query(buffer.data(), static_cast<UINT>(buffer.size()));
    // When the buffer is too small, the query returns the size it needs, terminator included;
    // otherwise it returns the length without the terminator. So a length above the buffer size
    // means one retry at that size.
    if (length > buffer.size()) {
        buffer.resize(length);
        length = query(buffer.data(), static_cast<UINT>(buffer.size()));
    }
    // A failed query, or one still too long after the retry, gives an empty path, which
    // program_search_folders skips.
    if (length == 0 || length > buffer.size()) return {};
    buffer.resize(length);
    return Path(buffer);
}

bool is_file(const Path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool equals_ignoring_ascii_case(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only ASCII letters are folded, which is enough for comparing against ".cmd" and ".bat".
        const auto lower = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::vector<Path> program_search_folders() {
    // The wizard's own folder is never searched: it is usually the Downloads folder, where any web
    // page can leave a cmd.exe or node.exe. A relative entry would be the current folder again.
    std::vector<Path> folders;
    if (Path system = system_folder(&GetSystemDirectoryW); !system.empty()) folders.push_back(std::move(system));
    if (Path windows = system_folder(&GetWindowsDirectoryW); !windows.empty()) folders.push_back(std::move(windows));
    const std::wstring path = to_wide(process_path());
    std::wstring_view rest = path;
    for (;;) {
        const std::size_t end = rest.find(L';');
        // Empty and relative entries are dropped. For example, "C:\bin;;tools" yields only
        // "C:\bin".
        if (Path entry(rest.substr(0, end)); entry.is_absolute()) folders.push_back(std::move(entry));
        if (end == std::wstring_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return folders;
}

std::optional<Path> search_folders(const Path& name, std::span<const Path> folders) {
    Path file = name;
    // "node" is searched as "node.exe", while "run.cmd" is searched as it stands.
    if (!file.has_extension()) file += L".exe";
    for (const Path& folder : folders) {
        Path candidate = folder / file;
        if (is_file(candidate)) return candidate;
    }
    return std::nullopt;
}

Path full_path(const Path& path) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::wstring buffer(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, buffer.data(), nullptr);
    // A length that is not below the buffer size means the second call wanted more room than the
    // first reported; the input is returned unchanged then.
    if (length == 0 || length >= needed) return path;
    buffer.resize(length);
    return Path(buffer);
}

bool is_command_script(const Path& program) {
    const std::wstring extension = full_path(program).extension().native();
    return equals_ignoring_ascii_case(extension, L".cmd") || equals_ignoring_ascii_case(extension, L".bat");
}

Path command_interpreter() { return system_folder(&GetSystemDirectoryW) / L"cmd.exe"; }

}  // namespace platform::windows

namespace platform {

std::expected<Path, Error> find_program(const Path& program) {
    // A path with a folder or drive is used as it is; it is neither searched for nor checked to
    // exist.
    if (program.has_parent_path() || program.has_root_path()) return program;
    if (program.empty()) return std::unexpected(windows::PROGRAM_NOT_FOUND);
    const auto folders = windows::program_search_folders();
    if (auto found = windows::search_folders(program, folders)) return *std::move(found);
    return std::unexpected(windows::PROGRAM_NOT_FOUND);
}

}  // namespace platform
