#pragma once
// Reading the 16 x 16 image out of an icon file and writing it as C++ source.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace icon16 {

inline constexpr std::size_t SIDE = 16;
using Rgba = std::array<std::uint8_t, SIDE * SIDE * 4>;

// The first image of `icon_file`, which must be a 16 x 16 32-bit uncompressed bitmap, as RGBA
// rows from top to bottom. Errors are English texts for the build log.
std::expected<Rgba, std::string> first_image_rgba(std::span<const std::uint8_t> icon_file);

// A C++ source file defining payload::DEFAULT_WINDOW_ICON_RGBA with these pixels.
std::string window_icon_source(const Rgba& pixels);

}  // namespace icon16
