#pragma once
// The test for a usable Node.js on the search path.

#include <cstdint>
#include <string_view>
#include <vector>

namespace installer {

struct MinNodeVersion {
    std::uint32_t major;
    std::uint32_t minor;
};
inline constexpr MinNodeVersion MIN_NODE_VERSION{22, 16};

// Whether the `node` the program search finds reports a version of at least MIN_NODE_VERSION.
bool node_version_ok();
// The unsigned 32-bit numbers among the "."-separated pieces of `text`, in order.
std::vector<std::uint32_t> parse_version_numbers(std::string_view text);

}  // namespace installer
