#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.hpp"
#include "text/text.hpp"

namespace platform {
namespace {

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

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
    const mode_t mode = access == FileAccess::owner_only ? 0600 : 0644;
    Fd file{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode)};
    if (file.fd < 0) return std::unexpected(last_os_error());
    if (access == FileAccess::owner_only && ::fchmod(file.fd, 0600) != 0) {
        return std::unexpected(last_os_error());
    }
    while (!data.empty()) {
        const ssize_t written = ::write(file.fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_os_error());
        }
        data = data.subspan(static_cast<std::size_t>(written));
    }
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) return std::unexpected(last_os_error());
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
