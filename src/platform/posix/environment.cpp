/*
 * Reads and replaces the process PATH, and reads and writes the user-level PATH kept in an
 * environment.d file under the config home. process_path takes the environment lock shared and
 * set_process_path takes it exclusively, so getenv never runs during setenv. The user-level reader
 * and writer both find the file through user_path_file and match the line by USER_PATH_PREFIX.
 */
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/platform.hpp"
#include "platform/posix/config_home.hpp"
#include "platform/posix/environment_lock.hpp"
#include "text/text.hpp"

namespace platform {
namespace posix {

std::shared_mutex& environment_lock() {
    // The function-local static is built on first use, and every caller shares the one instance.
    static std::shared_mutex lock;
    return lock;
}

}  // namespace posix

namespace {

// The user-level PATH lives in a systemd environment.d file, whose one PATH line keeps the
// user's entries after the session's: PATH=${PATH}:<value>.
constexpr std::string_view USER_PATH_PREFIX = "PATH=${PATH}:";

Path user_path_file() { return posix::config_home() / "environment.d" / "90-user-path.conf"; }

}  // namespace

std::string process_path() {
    std::shared_lock lock(posix::environment_lock());
    const char* value = std::getenv("PATH");
    // An unset PATH, or one that is not valid UTF-8, gives an empty string, the same as an empty
    // PATH.
    if (!value || !text::is_valid_utf8(value)) return {};
    return value;
}

std::expected<void, Error> set_process_path(std::string_view value) {
    std::unique_lock lock(posix::environment_lock());
    if (::setenv("PATH", std::string(value).c_str(), 1) != 0) return std::unexpected(last_os_error());
    return {};
}

std::expected<std::optional<std::string>, Error> read_user_path() {
    const Path file = user_path_file();
    // A missing file is not an error; it yields an empty optional. The first line with the prefix
    // wins.
    if (!entry_exists(file)) return std::optional<std::string>();
    auto content = read_file(file);
    if (!content) return std::unexpected(content.error());
    for (const std::string_view line : text::split(*content, '\n')) {
        if (line.starts_with(USER_PATH_PREFIX)) {
            return std::optional<std::string>(std::string(line.substr(USER_PATH_PREFIX.size())));
        }
    }
    return std::optional<std::string>();
}

std::expected<void, Error> write_user_path(std::string_view value) {
    // A newline in value would start a second line that the prefix match would not see, so it is
    // refused with EINVAL's text.
    if (value.find('\n') != std::string_view::npos) return std::unexpected(Error{os_error_text(EINVAL)});
    const Path file = user_path_file();
    std::string content;
    if (entry_exists(file)) {
        auto old = read_file(file);
        if (!old) return std::unexpected(old.error());
        content = std::move(*old);
    }
    // Replace the PATH line in place, keeping every other line as it was.
    std::string updated;
    bool replaced = false;
    // Lines are rejoined with '\n' between them, so every other line keeps its place. Only the
    // first prefixed line is replaced.
    const auto lines = text::split(content, '\n');
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) updated.push_back('\n');
        if (!replaced && lines[i].starts_with(USER_PATH_PREFIX)) {
            updated.append(USER_PATH_PREFIX).append(value);
            replaced = true;
        } else {
            updated.append(lines[i]);
        }
    }
    // With no PATH line present, one is appended, after a newline if the content does not already
    // end with one.
    if (!replaced) {
        if (!updated.empty() && updated.back() != '\n') updated.push_back('\n');
        updated.append(USER_PATH_PREFIX).append(value).push_back('\n');
    }
    // The parent folders are made first, since the config folder may not exist yet.
    if (auto created = create_folders(file.parent_path()); !created) return created;
    return write_file(file, std::as_bytes(std::span(updated)));
}

}  // namespace platform
