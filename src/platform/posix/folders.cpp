/*
 * Locates per-user folders. The profile comes from HOME, else the password database. The config
 * and data homes come from XDG_CONFIG_HOME and XDG_DATA_HOME, else from under the profile. The
 * desktop comes from user-dirs.dirs, else Desktop under the profile. The program's folder comes
 * from /proc/self/exe. An empty Path stands for "not found"; desktop_dir and local_data_dir give
 * nothing when no profile folder is found.
 */
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/platform.hpp"
#include "platform/posix/config_home.hpp"
#include "text/text.hpp"

namespace platform {
namespace {

std::string env_text(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

Path passwd_home() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it knows no limit, and 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // An error, no entry, or an entry without a home folder gives an empty Path.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir) {
        return {};
    }
    return Path(found->pw_dir);
}

// The value of XDG_DESKTOP_DIR in user-dirs.dirs ("$HOME/..." or an absolute path), if the file
// names one.
std::optional<std::string> configured_desktop(const Path& home) {
    // A missing or unreadable file gives nullopt, so desktop_dir falls back to Desktop.
    const auto content = read_file(posix::config_home() / "user-dirs.dirs");
    if (!content) return std::nullopt;
    constexpr std::string_view key = "XDG_DESKTOP_DIR=";
    for (const std::string_view line : text::split(*content, '\n')) {
        if (!line.starts_with(key)) continue;
        std::string value(line.substr(key.size()));
        // Example: with home /home/u, the value "$HOME/Desk" loses its quotes, and the five
        // characters of "$HOME" are replaced, giving /home/u/Desk. The first matching line wins.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (value.starts_with("$HOME")) value = home.string() + value.substr(5);
        return value;
    }
    return std::nullopt;
}

}  // namespace

Path profile_dir() {
    const std::string home = env_text("HOME");
    // A non-empty HOME takes precedence over the password database.
    if (!home.empty()) return Path(home);
    return passwd_home();
}

std::optional<Path> desktop_dir() {
    const Path home = profile_dir();
    if (home.empty()) return std::nullopt;
    if (const auto configured = configured_desktop(home)) {
        // An empty entry means the user has no desktop folder.
        if (configured->empty()) return std::nullopt;
        return Path(*configured);
    }
    return home / "Desktop";
}

Path posix::config_home() {
    const std::string xdg = env_text("XDG_CONFIG_HOME");
    return xdg.empty() ? profile_dir() / ".config" : Path(xdg);
}

Path local_data_dir() {
    const std::string xdg = env_text("XDG_DATA_HOME");
    if (!xdg.empty()) return Path(xdg);
    const Path home = profile_dir();
    if (home.empty()) return {};
    return home / ".local" / "share";
}

Path own_program_dir() {
    std::error_code ec;
    // /proc/self/exe links to the running executable. If it cannot be read, an empty Path is
    // returned.
    const Path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? Path() : exe.parent_path();
}

}  // namespace platform
