#include "payload/payload.hpp"

#include <cstdint>

// Defined in payload_data.S, which includes the two files with .incbin.
extern "C" {
extern const std::byte stelvane_launcher_exe_data[];
extern const std::uint64_t stelvane_launcher_exe_size;
extern const std::byte stelvane_icon_data[];
extern const std::uint64_t stelvane_icon_size;
}

namespace payload {

std::span<const std::byte> launcher_exe_data() {
    return {stelvane_launcher_exe_data, static_cast<std::size_t>(stelvane_launcher_exe_size)};
}

std::span<const std::byte> icon_data() {
    return {stelvane_icon_data, static_cast<std::size_t>(stelvane_icon_size)};
}

}  // namespace payload
