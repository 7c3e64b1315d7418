#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/platform.hpp"
#include "platform/staging_name.hpp"
#include "text/text.hpp"

namespace platform {
namespace {

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// The file a write of `path` lands in: links are followed to their last target, which may not
// exist yet; a relative target counts from the folder of the link that names it.
std::expected<Path, Error> final_target(Path path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info{};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) return std::unexpected(last_os_error());
        if (static_cast<std::size_t>(length) >= target.size()) continue;  // grew meanwhile: read again
        target.resize(static_cast<std::size_t>(length));
        const Path next(target);
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return std::unexpected(Error{os_error_text(ELOOP)});
}

struct StagingFile {
    Path path;
    int fd;
};

// A new file beside `target` of a staging name: O_EXCL makes sure that no existing entry of that
// name is ever written into or removed.
std::expected<StagingFile, Error> create_staging_file(const Path& target) {
    for (int attempt = 0;; ++attempt) {
        staging::RandomBits bits{};
        if (auto drawn = random_bytes(bits); !drawn) return std::unexpected(drawn.error());
        Path staged = target.parent_path() / staging::staging_name<char>(target.filename().native(), bits);
        const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) return StagingFile{std::move(staged), fd};
        if (errno != EEXIST || attempt == 8) return std::unexpected(last_os_error());
    }
}

// Removes the staging files of `target` that writes cut short left behind. Only regular files:
// staging files are made as such, so a folder or a link of such a name is not one. What cannot be
// removed stays, and the write goes on: the old copy changes nothing about the new content.
void remove_leftover_staging_files(const Path& target) {
    const std::string name = target.filename().native();
    const Path folder = target.parent_path().empty() ? Path(".") : target.parent_path();
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return;
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(listing)) {
        if (staging::is_staging_name<char>(entry->d_name, name)) leftovers.emplace_back(entry->d_name);
    }
    const int folder_fd = ::dirfd(listing);
    for (const std::string& leftover : leftovers) {
        struct stat info{};
        if (::fstatat(folder_fd, leftover.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
            (void)::unlinkat(folder_fd, leftover.c_str(), 0);
        }
    }
    ::closedir(listing);
}

}  // namespace

std::string path_text(const Path& path) { return text::utf8_lossy(path.native()); }

Path path_from_text(std::string_view text) { return Path(std::string(text)); }

std::string decode_child_output(std::string_view bytes) { return text::utf8_lossy(bytes); }

bool entry_exists(const Path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(status);
}

std::expected<void, Error> write_file(const Path& path, std::span<const std::byte> data,
                                      FileAccess access) {
    auto target = final_target(path);
    if (!target) return std::unexpected(target.error());
    struct stat old{};
    const bool replacing = ::stat(target->c_str(), &old) == 0;
    // A replacement keeps the mode of the file it replaces, as writing into that file would.
    const mode_t mode = access == FileAccess::owner_only ? 0600 : replacing ? (old.st_mode & 07777) : 0644;

    remove_leftover_staging_files(*target);
    auto staged = create_staging_file(*target);
    if (!staged) return std::unexpected(staged.error());
    Fd file{staged->fd};
    auto fail = [&](Error error) -> std::expected<void, Error> {
        if (file.fd >= 0) ::close(file.fd);
        file.fd = -1;
        ::unlink(staged->path.c_str());
        return std::unexpected(std::move(error));
    };
    if (::fchmod(file.fd, mode) != 0) return fail(last_os_error());
    while (!data.empty()) {
        const ssize_t written = ::write(file.fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(last_os_error());
        }
        data = data.subspan(static_cast<std::size_t>(written));
    }
    if (::fsync(file.fd) != 0) return fail(last_os_error());
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) return fail(last_os_error());
    if (::rename(staged->path.c_str(), target->c_str()) != 0) return fail(last_os_error());
    return {};
}

std::expected<std::string, Error> read_file(const Path& path) {
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return std::unexpected(last_os_error());
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_os_error());
        }
        if (got == 0) return content;
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace platform
