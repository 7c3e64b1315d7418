/*
 * Folder-level file-system operations over POSIX calls: recursive creation, renames that refuse to
 * replace a folder, removal of files and empty folders, and listing. Each reports failure as an
 * Error built from errno through os_error_text, and failure builds one from a given code. Listing
 * owns the DIR handle through unique_ptr with CloseListing, so it is closed on every exit.
 */
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.hpp"

namespace platform {
namespace {

std::unexpected<Error> failure(int code) { return std::unexpected(Error{os_error_text(code)}); }

bool is_folder(const Path& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

struct CloseListing {
    void operator()(DIR* listing) const { ::closedir(listing); }
};
using Listing = std::unique_ptr<DIR, CloseListing>;

}  // namespace

// mkdir is tried first. ENOENT means a missing parent, so the parent is created recursively and
// mkdir is tried again. Example: for /a/b/c with only /a present, mkdir of c fails with ENOENT,
// the recursion creates /a/b, then c succeeds. An empty path gives ENOENT.
std::expected<void, Error> create_folders(const Path& dir) {
    if (dir.empty()) return failure(ENOENT);
    if (::mkdir(dir.c_str(), 0777) == 0) return {};
    const int code = errno;
    if (code == EEXIST) {
        // EEXIST counts as success only if the entry is a folder; stat follows links, so a link to
        // a folder also passes.
        if (is_folder(dir)) return {};
        return failure(EEXIST);
    }
    if (code != ENOENT) return failure(code);
    const Path parent = dir.parent_path();
    // This stops at the root or at the empty parent of a relative path, where recursing could not
    // make progress.
    if (parent.empty() || parent == dir) return failure(code);
    if (auto above = create_folders(parent); !above) return above;
    // Another process may have made dir between the two calls, so an existing folder still counts
    // as success.
    if (::mkdir(dir.c_str(), 0777) == 0 || (errno == EEXIST && is_folder(dir))) return {};
    return std::unexpected(last_os_error());
}

std::expected<void, Error> rename_entry(const Path& from, const Path& to) {
    // rename(2) would let a folder replace an empty folder; the move is meant to fail then, as it
    // does on Windows.
    struct stat target{};
    // lstat means a link to a folder at `to` is not treated as a folder. Moving a folder onto a
    // folder gives EEXIST, and a file onto a folder gives EISDIR.
    if (::lstat(to.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
        struct stat source{};
        if (::lstat(from.c_str(), &source) != 0) return std::unexpected(last_os_error());
        return failure(S_ISDIR(source.st_mode) ? EEXIST : EISDIR);
    }
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(last_os_error());
    return {};
}

// A file's own permission bits do not keep it from being unlinked here: only the folder's count.
std::expected<void, Error> remove_file(const Path& path) {
    if (::unlink(path.c_str()) != 0) return std::unexpected(last_os_error());
    return {};
}

std::expected<void, Error> remove_empty_folder(const Path& dir) {
    if (::rmdir(dir.c_str()) != 0) return std::unexpected(last_os_error());
    return {};
}

std::expected<std::vector<Path>, Error> list_folder(const Path& dir) {
    // opendir opens its descriptor close-on-exec.
    Listing listing(::opendir(dir.c_str()));
    if (!listing) return std::unexpected(last_os_error());
    std::vector<Path> entries;
    for (;;) {
        // readdir returns null both at the end and on error, so errno is cleared first; only a
        // nonzero value afterwards means failure.
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (!entry) break;
        const std::string_view name = entry->d_name;
        // The entries come back joined to dir, in readdir's order, without "." and "..".
        if (name == "." || name == "..") continue;
        entries.push_back(dir / std::string(name));
    }
    if (errno != 0) return std::unexpected(last_os_error());
    return entries;
}

}  // namespace platform
