/*
 * Decodes a PNG file into its header, optional pixel density and top-down RGBA bytes: decode_png
 * walks the chunks checking each CRC and gathers the IDAT bodies in order, then inflate_all
 * decompresses them to exactly the size the header implies, and unfilter undoes each row's filter
 * into the pixel buffer. Only non-interlaced 8-bit RGBA images are accepted, and every failure
 * comes back as an error string.
 */
#include "png_image.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "bytes.hpp"

namespace payload_test {
namespace {

constexpr std::array<std::uint8_t, 8> SIGNATURE{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::expected<std::vector<std::uint8_t>, std::string> inflate_all(std::span<const std::uint8_t> in,
                                                                  std::size_t expected_size) {
    // The buffer is sized in advance, so data that is too long makes uncompress fail, and data
    // that is too short is caught by comparing out_size.
    std::vector<std::uint8_t> out(expected_size);
    auto out_size = static_cast<uLongf>(out.size());
    const int status = uncompress(out.data(), &out_size, in.data(), static_cast<uLong>(in.size()));
    if (status != Z_OK || out_size != out.size()) {
        return std::unexpected("image data does not inflate to the expected size");
    }
    return out;
}

// Picks whichever of left, above and upper-left is closest to left + above - upper-left,
// preferring left, then above, on ties; a=10, b=20, c=15 gives p=15 and distances 5, 5, 0, so c.
std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

std::expected<std::vector<std::uint8_t>, std::string> unfilter(std::span<const std::uint8_t> raw,
                                                               std::size_t width, std::size_t height) {
    const std::size_t stride = width * 4;
    std::vector<std::uint8_t> pixels(stride * height);
    for (std::size_t y = 0; y < height; ++y) {
        // Each raw row is one filter byte followed by width*4 data bytes, hence the stride + 1
        // step; raw must hold (stride + 1) * height bytes, which inflate_all ensures.
        const std::uint8_t kind = raw[y * (stride + 1)];
        const auto* in = &raw[y * (stride + 1) + 1];
        auto* row = &pixels[y * stride];
        const auto* up = y > 0 ? row - stride : nullptr;
        for (std::size_t i = 0; i < stride; ++i) {
            // Neighbours are one whole pixel (4 bytes) away and count as 0 past the left edge or
            // on the first row, where up is null.
            const int a = i >= 4 ? row[i - 4] : 0;
            const int b = up ? up[i] : 0;
            const int c = up && i >= 4 ? up[i - 4] : 0;
            int predictor = 0;
            switch (kind) {
            case 0: predictor = 0; break;
            case 1: predictor = a; break;
            case 2: predictor = b; break;
            // The average is taken in int, so 200 and 100 give 150 without 8-bit overflow.
            case 3: predictor = (a + b) / 2; break;
            case 4: predictor = paeth(a, b, c); break;
            default: return std::unexpected("unknown row filter");
            }
            // The sum wraps modulo 256; the neighbours are read from already decoded pixels, so
            // each row builds on the decoded row above.
            row[i] = static_cast<std::uint8_t>(in[i] + predictor);
        }
    }
    return pixels;
}

}  // namespace

std::expected<PngImage, std::string> decode_png(std::span<const std::uint8_t> file) {
    if (file.size() < SIGNATURE.size() || !std::equal(SIGNATURE.begin(), SIGNATURE.end(), file.begin())) {
        return std::unexpected("no PNG signature");
    }
    PngImage image;
    bool have_header = false;
    bool ended = false;
    std::vector<std::uint8_t> compressed;
    std::size_t at = SIGNATURE.size();
    while (!ended) {
        // Every chunk has 12 bytes of framing (length, type and CRC) around its body; both checks
        // subtract only amounts already known to fit, so neither difference can go below zero.
        if (file.size() - at < 12) return std::unexpected("truncated chunk");
        const std::size_t length = be32(file, at);
        if (file.size() - at - 12 < length) return std::unexpected("truncated chunk");
        const std::string_view kind(reinterpret_cast<const char*>(&file[at + 4]), 4);
        const auto body = file.subspan(at + 8, length);
        // The CRC covers the four type bytes and the body but not the length.
        const auto crc = crc32(crc32(0, &file[at + 4], 4), body.data(), static_cast<uInt>(length));
        if (crc != be32(file, at + 8 + length)) return std::unexpected("bad CRC");
        // IHDR and pHYs are read only at their exact lengths; any other chunk, or one of those
        // with another length, is skipped once its CRC matches, and a second IHDR replaces the
        // first.
        if (kind == "IHDR" && length == 13) {
            image.header = {be32(body, 0), be32(body, 4), body[8], body[9], body[10], body[11], body[12]};
            have_header = true;
        } else if (kind == "pHYs" && length == 9) {
            image.density = PngDensity{be32(body, 0), be32(body, 4), body[8]};
        } else if (kind == "IDAT") {
            compressed.insert(compressed.end(), body.begin(), body.end());
        } else if (kind == "IEND") {
            ended = true;
        }
        at += 12 + length;
    }
    // IEND must end the file.
    if (at != file.size()) return std::unexpected("bytes after IEND");
    const auto& h = image.header;
    if (!have_header || h.bit_depth != 8 || h.colour_type != 6 || h.interlace != 0) {
        return std::unexpected("not a non-interlaced 8-bit RGBA image");
    }
    // One filter byte plus 4 bytes per pixel in each row; the 2391 x 531 logo needs (9564 + 1) *
    // 531 = 5,079,015 bytes, and the width is widened before multiplying.
    auto raw = inflate_all(compressed, (std::size_t{h.width} * 4 + 1) * h.height);
    if (!raw) return std::unexpected(raw.error());
    auto pixels = unfilter(*raw, h.width, h.height);
    if (!pixels) return std::unexpected(pixels.error());
    image.rgba = std::move(*pixels);
    return image;
}

}  // namespace payload_test
