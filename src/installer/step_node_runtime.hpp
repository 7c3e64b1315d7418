#pragma once
// Step 1, the private Node.js runtime: which release is fetched, from where, and how its archive
// is checked against the release's published SHA-256 list.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace installer {

inline constexpr std::string_view NODE_VERSION = "v22.22.3";
inline constexpr std::string_view NODE_ARCH = "x64";
inline constexpr std::string_view NODE_ARCHIVE_DIR = "node-v22.22.3-win-x64";
inline constexpr std::string_view NODE_ARCHIVE_NAME = "node-v22.22.3-win-x64.zip";
// The release's list of SHA-256 digests, one "<hex>  <file name>" line per file.
inline constexpr std::string_view NODE_CHECKSUMS_NAME = "SHASUMS256.txt";

namespace detail {
constexpr bool is_joined(std::string_view whole, std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) {
        if (!whole.starts_with(part)) return false;
        whole.remove_prefix(part.size());
    }
    return whole.empty();
}
}  // namespace detail
static_assert(detail::is_joined(NODE_ARCHIVE_DIR, {"node-", NODE_VERSION, "-win-", NODE_ARCH}));
static_assert(detail::is_joined(NODE_ARCHIVE_NAME, {NODE_ARCHIVE_DIR, ".zip"}));

// NODE_DOWNLOAD_BASE_URL + "/dist/" + NODE_VERSION + "/" + NODE_ARCHIVE_NAME
std::string node_archive_url();
// NODE_DOWNLOAD_BASE_URL + "/dist/" + NODE_VERSION + "/" + NODE_CHECKSUMS_NAME
std::string node_checksums_url();

// The PowerShell command texts of the download and the unpack; every value is a single-quoted
// literal.
std::string download_command(std::string_view url, const platform::Path& out_file);
std::string unpack_command(const platform::Path& archive, const platform::Path& destination);

// The lower-case hex digest listed for `file_name` in a SHASUMS256.txt text, or none.
std::optional<std::string> listed_digest(std::string_view checksums, std::string_view file_name);

}  // namespace installer
