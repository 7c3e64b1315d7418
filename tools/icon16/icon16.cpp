/*
 * Reads the first image of an icon file and turns it into top-down RGBA pixels, and prints such
 * pixels as C++ source. The reader checks the file header, then that the first directory entry is
 * 16 × 16 at 32 bits, then that the image it points to lies inside the file and starts with an
 * uncompressed 32-bit bitmap header. Only then does it convert the bottom-up BGRA rows, taking
 * alpha from the colour bytes or from the mask. Each failure is returned as text, not thrown.
 */
#include "icon16.hpp"

#include <cstddef>

#include "text/hex.hpp"

namespace icon16 {
namespace {

// Six header bytes (reserved, type, count) precede the 16-byte directory entries.
constexpr std::size_t DIRECTORY_OFFSET = 6;
constexpr std::size_t INFO_HEADER_SIZE = 40;
constexpr std::size_t COLOUR_BYTES = SIDE * SIDE * 4;
// Mask rows are padded to 32 bits: (16 + 31) / 32 × 4 = 4 bytes per row, of which 2 carry bits.
constexpr std::size_t MASK_STRIDE = (SIDE + 31) / 32 * 4;
constexpr std::size_t MASK_BYTES = SIDE * MASK_STRIDE;

std::uint32_t read_u16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8);
}

// Little-endian: the low half comes first.
std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return read_u16(bytes, at) | read_u16(bytes, at + 2) << 16;
}

bool mask_bit(std::span<const std::uint8_t> mask, std::size_t stored_row, std::size_t x) {
    // Bits run from the high bit down: x = 9 reads byte 1 with 0x80 >> 1 = 0x40.
    return (mask[stored_row * MASK_STRIDE + x / 8] & (0x80U >> (x % 8))) != 0;
}

}  // namespace

std::expected<Rgba, std::string> first_image_rgba(std::span<const std::uint8_t> icon_file) {
    if (icon_file.size() < DIRECTORY_OFFSET + 16) {
        return std::unexpected("icon file too short for a header and one entry");
    }
    if (read_u16(icon_file, 0) != 0 || read_u16(icon_file, 2) != 1 || read_u16(icon_file, 4) == 0) {
        return std::unexpected("not an icon file");
    }
    const auto entry = icon_file.subspan(DIRECTORY_OFFSET, 16);
    if (entry[0] != SIDE || entry[1] != SIDE || read_u16(entry, 6) != 32) {
        return std::unexpected("the first image is not 16 x 16 at 32 bits per pixel");
    }
    const std::size_t size = read_u32(entry, 8);
    const std::size_t offset = read_u32(entry, 12);
    // Checking the offset first keeps the subtraction from wrapping, and comparing against size −
    // offset avoids an overflowing sum. The image needs at least 40 + 1024 + 64 = 1128 bytes.
    if (offset > icon_file.size() || size > icon_file.size() - offset ||
        size < INFO_HEADER_SIZE + COLOUR_BYTES + MASK_BYTES) {
        return std::unexpected("the first image lies outside the file or is too short");
    }
    const auto image = icon_file.subspan(offset, size);
    // The stored height is 32, twice the side, because an icon's bitmap height counts colour and
    // mask rows together.
    if (read_u32(image, 0) != INFO_HEADER_SIZE || read_u32(image, 4) != SIDE ||
        read_u32(image, 8) != 2 * SIDE || read_u16(image, 14) != 32 || read_u32(image, 16) != 0) {
        return std::unexpected("the first image is not an uncompressed 32-bit bitmap");
    }
    const auto colour = image.subspan(INFO_HEADER_SIZE, COLOUR_BYTES);
    const auto mask = image.subspan(INFO_HEADER_SIZE + COLOUR_BYTES, MASK_BYTES);

    // A bitmap whose alpha bytes are all zero predates alpha: then the mask alone says which
    // pixels show.
    bool has_alpha = false;
    for (std::size_t i = 3; i < COLOUR_BYTES; i += 4) {
        has_alpha = has_alpha || colour[i] != 0;
    }

    Rgba pixels{};
    for (std::size_t y = 0; y < SIDE; ++y) {
        const std::size_t stored_row = SIDE - 1 - y;  // bitmaps are stored bottom-up
        for (std::size_t x = 0; x < SIDE; ++x) {
            const auto bgra = colour.subspan((stored_row * SIDE + x) * 4, 4);
            auto* rgba = &pixels[(y * SIDE + x) * 4];
            rgba[0] = bgra[2];
            rgba[1] = bgra[1];
            rgba[2] = bgra[0];
            // A set mask bit marks a transparent pixel.
            rgba[3] = has_alpha ? bgra[3] : (mask_bit(mask, stored_row, x) ? 0 : 255);
        }
    }
    return pixels;
}

std::string window_icon_source(const Rgba& pixels) {
    std::string out =
        "// Generated from icon.ico by stelvane_icon16 at build time.\n"
        "#include \"payload/window_icon.hpp\"\n\n"
        "namespace payload {\n\n"
        "const std::array<std::uint8_t, DEFAULT_WINDOW_ICON_SIDE * DEFAULT_WINDOW_ICON_SIDE * 4>\n"
        "    DEFAULT_WINDOW_ICON_RGBA{{\n";
    // The 1024 bytes go out 16 per line, 64 lines, each indented four spaces; every value, the
    // last one included, is followed by a comma.
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        out += i % 16 == 0 ? "    " : " ";
        out += "0x";
        text::append_lower_hex(out, pixels[i]);
        out += ',';
        if (i % 16 == 15) {
            out += '\n';
        }
    }
    out += "}};\n\n}  // namespace payload\n";
    return out;
}

}  // namespace icon16
