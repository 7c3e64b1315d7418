/*
 * Runs node --version and compares the major and minor numbers it reports against
 * MIN_NODE_VERSION, using parse_version_numbers for the splitting.
 */
#include "installer/node_version.hpp"

#include <charconv>
#include <string>
#include <system_error>

#include "installer/child_output.hpp"
#include "platform/platform.hpp"
#include "text/text.hpp"

namespace installer {

bool node_version_ok() {
    const std::string args[] = {"--version"};
    const auto run = platform::run_captured("node", args);
    if (!run) return false;
    std::string version = trimmed_text(run->out);
    // Every 'v' is removed, not only a leading one: "v22.16.0" becomes "22.16.0", parsed to 22,
    // 16, 0, which passes because 22 equals the major and 16 reaches the minor.
    std::erase(version, 'v');
    const auto numbers = parse_version_numbers(version);
    if (numbers.size() < 2) return false;
    return numbers[0] > MIN_NODE_VERSION.major ||
           (numbers[0] == MIN_NODE_VERSION.major && numbers[1] >= MIN_NODE_VERSION.minor);
}

std::vector<std::uint32_t> parse_version_numbers(std::string_view text) {
    std::vector<std::uint32_t> numbers;
    for (std::string_view piece : text::split(text, '.')) {
        if (piece.starts_with('+')) piece.remove_prefix(1);
        const bool digits_only = !piece.empty() && piece.find_first_not_of("0123456789") == std::string_view::npos;
        std::uint32_t value = 0;
        if (digits_only) {
            const auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
            // Pieces that are empty, hold a non-digit or overflow 32 bits are skipped instead of
            // ending the parse.
            if (ec == std::errc() && ptr == piece.data() + piece.size()) numbers.push_back(value);
        }
    }
    return numbers;
}

}  // namespace installer
