#pragma once
// The default icon of the wizard's windows: the 16 x 16 image of the desktop manager's icon,
// pixel for pixel, taken from payload/icon.ico when the wizard is built.

#include <array>
#include <cstddef>
#include <cstdint>

namespace payload {

inline constexpr std::size_t DEFAULT_WINDOW_ICON_SIDE = 16;

// Red, green, blue and alpha bytes per pixel, rows from top to bottom.
extern const std::array<std::uint8_t, DEFAULT_WINDOW_ICON_SIDE * DEFAULT_WINDOW_ICON_SIDE * 4>
    DEFAULT_WINDOW_ICON_RGBA;

}  // namespace payload
