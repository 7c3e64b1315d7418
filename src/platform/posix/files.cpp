#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.hpp"
#include "text/hex.hpp"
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

// A new file beside `target` named ".<name>.<random>.new": O_EXCL makes sure that no existing
// entry of that name is ever written into or removed.
std::expected<StagingFile, Error> create_staging_file(const Path& target) {
    for (int attempt = 0;; ++attempt) {
        std::array<std::byte, 8> bits{};
        if (auto drawn = random_bytes(bits); !drawn) return std::unexpected(drawn.error());
        Path staged = target.parent_path() /
                      ("." + target.filename().string() + "." + text::lower_hex(bits) + ".new");
        const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) return StagingFile{std::move(staged), fd};
        if (errno != EEXIST || attempt == 8) return std::unexpected(last_os_error());
    }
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
