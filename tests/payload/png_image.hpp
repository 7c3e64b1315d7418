#pragma once
// A small PNG reader for the tests: chunk walk, IHDR and pHYs fields, and the decoded pixels of
// non-interlaced 8-bit RGBA images (inflated with zlib, row filters undone).

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace payload_test {

struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bit_depth = 0;
    std::uint8_t colour_type = 0;
    std::uint8_t compression = 0;
    std::uint8_t filter = 0;
    std::uint8_t interlace = 0;
};

struct PngDensity {
    std::uint32_t x_per_unit = 0;
    std::uint32_t y_per_unit = 0;
    std::uint8_t unit = 0;
};

struct PngImage {
    PngHeader header;
    std::optional<PngDensity> density;
    std::vector<std::uint8_t> rgba;  // rows top to bottom, 4 bytes per pixel
};

std::expected<PngImage, std::string> decode_png(std::span<const std::uint8_t> file);

}  // namespace payload_test
