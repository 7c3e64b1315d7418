// The icon file's container layout and the content of its images.

#include <gtest/gtest.h>

#include <array>

#include "bytes.hpp"
#include "png_image.hpp"

namespace payload_test {
namespace {

// The icon directory is a 6-byte header (reserved, type and count as 16-bit words) followed by one
// 16-byte entry per image, and COUNT is the number of entries the file must declare.
constexpr std::size_t HEADER = 6;
constexpr std::size_t ENTRY = 16;
constexpr std::size_t COUNT = 10;

struct ExpectedImage {
    std::uint32_t side;
    std::uint32_t bytes;  // 0: a PNG, whose size is ours to choose
};

// Sides in directory order, smallest first; each bitmap size is 40 + side*side*4 +
// side*mask_stride, so 16 px gives 40 + 1024 + 64 = 1128 and 24 px gives 40 + 2304 + 96 = 2440.
constexpr std::array<ExpectedImage, COUNT> IMAGES{{
    {16, 1128}, {24, 2440}, {32, 4264}, {48, 9640}, {64, 16936},
    {72, 21640}, {80, 26600}, {96, 38056}, {128, 67624}, {256, 0},
}};

struct Entry {
    std::uint32_t width, height, colours, reserved, planes, bit_count, bytes, offset;
};

// Width, height, colours and reserved are single bytes, planes and bit count 16-bit, size and
// offset 32-bit, all little-endian; entry 1 starts at 6 + 16 = 22, and callers assert the
// directory fits before calling.
Entry entry(const Bytes& icon, std::size_t index) {
    const auto at = HEADER + ENTRY * index;
    return {icon[at], icon[at + 1], icon[at + 2], icon[at + 3],
            le16(icon, at + 4), le16(icon, at + 6), le32(icon, at + 8), le32(icon, at + 12)};
}

// Each test reads the icon file afresh, so no test sees another's changes.
class IconFile : public testing::Test {
protected:
    Bytes icon = read_file(STELVANE_ICON_PATH);
};

TEST_F(IconFile, HeaderDeclaresTenIcons) {
    ASSERT_GE(icon.size(), HEADER + ENTRY * COUNT);
    EXPECT_EQ(le16(icon, 0), 0u);
    EXPECT_EQ(le16(icon, 2), 1u);
    EXPECT_EQ(le16(icon, 4), COUNT);
}

TEST_F(IconFile, ImagesFollowTheDirectoryBackToBackAndEndTheFile) {
    ASSERT_GE(icon.size(), HEADER + ENTRY * COUNT);
    // The first image starts right after the directory, at 6 + 16 * 10 = 166, and each later one
    // starts where the previous one ended; the final check rules out gaps, overlaps and trailing
    // bytes.
    std::size_t next = HEADER + ENTRY * COUNT;
    for (std::size_t i = 0; i < COUNT; ++i) {
        const auto e = entry(icon, i);
        EXPECT_EQ(e.offset, next) << "entry " << i + 1;
        next = e.offset + e.bytes;
    }
    EXPECT_EQ(next, icon.size());
}

TEST_F(IconFile, EveryEntryHasItsSizeOnePlaneAndThirtyTwoBits) {
    ASSERT_GE(icon.size(), HEADER + ENTRY * COUNT);
    for (std::size_t i = 0; i < COUNT; ++i) {
        SCOPED_TRACE(testing::Message() << "entry " << i + 1);
        const auto e = entry(icon, i);
        // A side of 256 does not fit the one-byte width and height fields, so those fields store
        // it as 0.
        const auto stored_side = IMAGES[i].side == 256 ? 0u : IMAGES[i].side;
        EXPECT_EQ(e.width, stored_side);
        EXPECT_EQ(e.height, stored_side);
        EXPECT_EQ(e.colours, 0u);
        EXPECT_EQ(e.reserved, 0u);
        EXPECT_EQ(e.planes, 1u);
        EXPECT_EQ(e.bit_count, 32u);
        // Only the bitmaps have a fixed size; the PNG entry's size is whatever its compression
        // gives.
        if (IMAGES[i].bytes != 0) {
            EXPECT_EQ(e.bytes, IMAGES[i].bytes);
        }
    }
}

// Bitmaps: a 40-byte header with doubled height, BGRA rows bottom-up, then the AND mask, whose bit
// is set exactly where a pixel is fully transparent.
TEST_F(IconFile, BitmapsCarryDoubledHeightAndAMaskThatMatchesAlpha) {
    ASSERT_GE(icon.size(), HEADER + ENTRY * COUNT);
    // Stops before the last entry, the PNG, so only the nine bitmaps are checked here.
    for (std::size_t i = 0; i + 1 < COUNT; ++i) {
        const auto side = IMAGES[i].side;
        SCOPED_TRACE(testing::Message() << side << " px");
        const auto e = entry(icon, i);
        // The sum is taken in std::size_t, so a large offset plus size is not reduced modulo 2^32
        // before the bound check.
        ASSERT_LE(std::size_t{e.offset} + e.bytes, icon.size());
        const auto image = std::span<const std::uint8_t>(icon).subspan(e.offset, e.bytes);
        EXPECT_EQ(le32(image, 0), 40u);
        EXPECT_EQ(le32(image, 4), side);
        // The stored height counts the colour rows and the mask rows together, hence twice the
        // side.
        EXPECT_EQ(le32(image, 8), 2 * side);
        EXPECT_EQ(le16(image, 12), 1u);
        EXPECT_EQ(le16(image, 14), 32u);
        EXPECT_EQ(le32(image, 16), 0u);  // uncompressed

        // Each mask row holds one bit per pixel, padded to whole 32-bit words: 16 px gives 4 bytes
        // and 48 px gives (48 + 31) / 32 * 4 = 8.
        const std::size_t mask_stride = (side + 31) / 32 * 4;
        ASSERT_EQ(image.size(), 40 + side * side * 4 + side * mask_stride);
        const auto colour = image.subspan(40, side * side * 4);
        const auto mask = image.subspan(40 + colour.size());
        std::size_t opaque = 0;
        for (std::size_t row = 0; row < side; ++row) {
            for (std::size_t x = 0; x < side; ++x) {
                const auto alpha = colour[(row * side + x) * 4 + 3];
                // The leftmost pixel of a row is the high bit of that row's first mask byte;
                // colour and mask are both indexed in stored row order, so no flip is needed to
                // compare them.
                const bool masked = (mask[row * mask_stride + x / 8] & (0x80 >> (x % 8))) != 0;
                EXPECT_EQ(masked, alpha == 0) << "row " << row << ", column " << x;
                opaque += alpha == 255;
            }
        }
        // More than a fifth of the pixels must be fully opaque; at 16 px that means over 256 / 5 =
        // 51.
        EXPECT_GT(opaque, side * side / 5) << "the figure is drawn";
    }
}

TEST_F(IconFile, LargestImageIsA256PixelRgbaPng) {
    ASSERT_GE(icon.size(), HEADER + ENTRY * COUNT);
    const auto e = entry(icon, COUNT - 1);
    ASSERT_LE(std::size_t{e.offset} + e.bytes, icon.size());
    const auto png = std::span<const std::uint8_t>(icon).subspan(e.offset, e.bytes);
    const std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The eight-byte PNG signature is checked before the bytes are handed to decode_png.
    ASSERT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));

    const auto image = decode_png(png);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->header.width, 256u);
    EXPECT_EQ(image->header.height, 256u);
    EXPECT_EQ(image->header.bit_depth, 8);
    EXPECT_EQ(image->header.colour_type, 6);
    // Indices of the top-left, top-right, bottom-left and bottom-right pixels of the decoded 256 x
    // 256 image, whose rows run top to bottom; alpha is byte 3 of each pixel.
    for (const std::size_t corner : {std::size_t{0}, std::size_t{255}, std::size_t{255 * 256},
                                     std::size_t{256 * 256 - 1}}) {
        EXPECT_EQ(image->rgba[corner * 4 + 3], 0) << "corner pixel " << corner;
    }
    // The figure is red: its opaque pixels have far more red than green or blue.
    const auto centre = (128 * 256 + 128) * 4;
    // The centre pixel (128, 128) must be opaque, with red above twice its green and twice its
    // blue.
    EXPECT_EQ(image->rgba[centre + 3], 255);
    EXPECT_GT(image->rgba[centre], 2 * image->rgba[centre + 1]);
    EXPECT_GT(image->rgba[centre], 2 * image->rgba[centre + 2]);
}

}  // namespace
}  // namespace payload_test
