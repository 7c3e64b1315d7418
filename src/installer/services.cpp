/*
 * Helpers shared by the install steps: the home, desktop, private Node.js and product folders, the
 * npm to call, the Node.js version test, and turning platform errors into step failures. Folders
 * are derived afresh on each call from the platform's profile folder, and nothing is cached.
 */
#include "installer/services.hpp"

#include <charconv>
#include <filesystem>
#include <limits>
#include <system_error>

#include "text/text.hpp"

namespace installer {

Path user_home_dir() { return platform::profile_dir(); }

std::optional<Path> user_desktop_dir() { return platform::desktop_dir(); }

Path private_node_dir() { return user_home_dir() / PRIVATE_NODE_DIR; }

Path product_dir() { return user_home_dir() / PRODUCT_DIR; }

Path npm_command_path() {
    Path candidate = private_node_dir() / NPM_CMD_FILE;
    if (platform::entry_exists(candidate)) return candidate;
    // Without npm in the private runtime, the bare name is returned, so the search path picks the
    // npm.
    return Path(NPM_CMD_FILE);
}

std::string trimmed_text(std::string_view bytes) {
    const std::string decoded = platform::decode_child_output(bytes);
    return std::string(text::trim_white_space(decoded));
}

bool node_version_ok() {
    const std::string args[] = {"--version"};
    const auto run = platform::run_captured("node", args);
    if (!run) return false;
    std::string version = trimmed_text(run->out);
    // Every 'v' goes, not just the first: "v22.12.0" becomes "22.12.0".
    std::erase(version, 'v');
    const auto numbers = parse_version_numbers(version);
    // Fewer than two numbers fails; only major and minor are compared, so the patch number never
    // matters.
    if (numbers.size() < 2) return false;
    return numbers[0] > MIN_NODE_VERSION.major ||
           (numbers[0] == MIN_NODE_VERSION.major && numbers[1] >= MIN_NODE_VERSION.minor);
}

std::vector<std::uint32_t> parse_version_numbers(std::string_view text) {
    std::vector<std::uint32_t> numbers;
    while (true) {
        const std::size_t end = text.find('.');
        std::string_view piece = text.substr(0, end);
        if (piece.starts_with('+')) piece.remove_prefix(1);
        // Empty or non-digit pieces are skipped, not counted as zero, so "22.x.1" yields {22, 1}.
        const bool digits_only = !piece.empty() && piece.find_first_not_of("0123456789") == std::string_view::npos;
        std::uint32_t value = 0;
        if (digits_only) {
            const auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
            // A value too large for 32 bits makes from_chars report an error, and that piece is
            // dropped.
            if (ec == std::errc() && ptr == piece.data() + piece.size()) numbers.push_back(value);
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return numbers;
}

StepResult fail_with(std::string_view prefix, const platform::Error& error) {
    std::string message(prefix);
    message += error.message;
    return step_failure(std::move(message));
}

StepResult create_folder(const Path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return fail_with("创建目录失败: ", platform::error_from(ec));
    return {};
}

}  // namespace installer
