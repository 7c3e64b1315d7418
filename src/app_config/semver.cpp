/*
 * Parses semantic-version text into a framework::SemanticVersion by splitting it from the right.
 * Build metadata after the first "+" comes off first, then the pre-release after the first "-" in
 * what remains, then exactly three dot-separated numbers. Any failure returns the same "invalid
 * semantic version" message.
 */
#include "app_config/semver.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

namespace app_config {

namespace {

bool is_digits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// A numeric identifier: digits without a leading zero, unless it is "0" itself.
std::optional<std::uint64_t> numeric(std::string_view text) {
    // Leading zeros are refused before conversion: "0" and "10" pass, but "01" does not. A value
    // too large for 64 bits makes from_chars report an error, which gives nothing.
    if (!is_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Walks the list one dot at a time. An empty item fails, as in "a..b", a leading or trailing dot,
// or an empty list.
bool valid_identifiers(std::string_view list, bool numeric_without_leading_zero) {
    for (;;) {
        const std::size_t dot = list.find('.');
        const std::string_view item = list.substr(0, dot);
        if (item.empty()) return false;
        const bool allowed_chars = std::ranges::all_of(item, [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                   c == '-';
        });
        if (!allowed_chars) return false;
        // Only the pre-release check applies this rule. Pre-release "rc.01" is refused while build
        // "b.01" is accepted. "0a" is not all digits, so it passes in both.
        if (numeric_without_leading_zero && is_digits(item) && item.size() > 1 && item[0] == '0') {
            return false;
        }
        if (dot == std::string_view::npos) return true;
        list.remove_prefix(dot + 1);
    }
}

}  // namespace

std::expected<framework::SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
    auto invalid = [&] { return std::unexpected("invalid semantic version " + std::string(text)); };

    std::string_view core = text;
    framework::SemanticVersion version;
    // The "+" is split off first, so a "-" inside build metadata, as in "1.0.0+x-y", is not taken
    // for a pre-release.
    if (const std::size_t plus = core.find('+'); plus != std::string_view::npos) {
        version.build = core.substr(plus + 1);
        if (!valid_identifiers(version.build, false)) return invalid();
        core = core.substr(0, plus);
    }
    if (const std::size_t dash = core.find('-'); dash != std::string_view::npos) {
        version.pre_release = core.substr(dash + 1);
        if (!valid_identifiers(version.pre_release, true)) return invalid();
        core = core.substr(0, dash);
    }

    std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t dot = core.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) return invalid();
        const auto value = numeric(core.substr(0, dot));
        if (!value) return invalid();
        *parts[i] = *value;
        core = dot == std::string_view::npos ? std::string_view{} : core.substr(dot + 1);
    }
    return version;
}

}  // namespace app_config
