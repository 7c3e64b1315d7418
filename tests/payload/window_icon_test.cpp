// The default window icon: the icon file's 16 x 16 image, and the reader that takes it out.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bytes.hpp"
#include "icon16.hpp"
#include "payload/window_icon.hpp"

namespace payload_test {
namespace {

constexpr std::size_t SIDE = 16;

// The first entry's bitmap decoded here on its own: BGRA rows bottom-up become RGBA rows top-down.
std::vector<std::uint8_t> decode_first_bitmap(const Bytes& icon) {
    // The first directory entry starts at 6 and its image offset is that entry's last four bytes,
    // at 6 + 12 = 18; the pixels follow the bitmap's 40-byte header.
    const std::size_t offset = le32(icon, 6 + 12);
    std::vector<std::uint8_t> rgba;
    for (std::size_t y = 0; y < SIDE; ++y) {
        for (std::size_t x = 0; x < SIDE; ++x) {
            // Output row y comes from stored row 15 - y, since the bitmap stores its rows
            // bottom-up.
            const auto at = offset + 40 + ((SIDE - 1 - y) * SIDE + x) * 4;
            // Stored bytes run blue, green, red, alpha, so red and blue change places.
            rgba.insert(rgba.end(), {icon[at + 2], icon[at + 1], icon[at], icon[at + 3]});
        }
    }
    return rgba;
}

TEST(DefaultWindowIcon, EqualsTheIconFilesSixteenPixelImage) {
    const auto icon = read_file(STELVANE_ICON_PATH);
    // Room for the header, ten 16-byte entries and the first 1128-byte bitmap; the next check
    // requires the first entry's width byte to be 16.
    ASSERT_GE(icon.size(), 6u + 16u * 10u + 1128u);
    ASSERT_EQ(icon[6], SIDE);
    const auto expected = decode_first_bitmap(icon);
    const std::vector<std::uint8_t> actual(payload::DEFAULT_WINDOW_ICON_RGBA.begin(),
                                           payload::DEFAULT_WINDOW_ICON_RGBA.end());
    EXPECT_EQ(actual, expected);
}

TEST(DefaultWindowIcon, CornersAreFullyTransparentAndTheFigureIsRed) {
    const auto& pixels = payload::DEFAULT_WINDOW_ICON_RGBA;
    // 16 x 16 pixels of 4 bytes each make 1024.
    ASSERT_EQ(pixels.size(), 1024u);
    for (const std::size_t corner : {std::size_t{0}, SIDE - 1, SIDE * (SIDE - 1), SIDE * SIDE - 1}) {
        EXPECT_EQ(pixels[corner * 4 + 3], 0) << "corner pixel " << corner;
    }
    // Row 12, column 8 gives byte index (12 * 16 + 8) * 4 = 800.
    const auto body = ((SIDE * 3 / 4) * SIDE + SIDE / 2) * 4;  // below the head, mid-width
    EXPECT_EQ(pixels[body + 3], 255);
    EXPECT_GT(pixels[body], 2 * pixels[body + 1]);
    EXPECT_GT(pixels[body], 2 * pixels[body + 2]);
}

// A one-image icon file holding a 16 x 16 bitmap whose pixel i has colour bytes (i, i+1, i+2) and
// alpha `alpha(i)`, with the mask bit set where `masked(i)`.
Bytes one_image_icon(const std::function<std::uint8_t(std::size_t)>& alpha,
                     const std::function<bool(std::size_t)>& masked) {
    // Header words: reserved 0, type 1 and one image, each 16-bit little-endian.
    Bytes file{0, 0, 1, 0, 1, 0};
    // A 40-byte header, 256 pixels of 4 bytes, and 16 mask rows of 4 bytes each.
    const std::uint32_t size = 40 + 1024 + 64;
    const auto put32 = [&file](std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    // The entry is 16 x 16 with no palette, reserved 0, one plane and 32 bits, then its size and
    // an offset of 22, which is the 6-byte header plus the one 16-byte entry.
    file.insert(file.end(), {16, 16, 0, 0, 1, 0, 32, 0});
    put32(size);
    put32(22);
    // Bitmap header: size 40, width 16, height 32 (colour rows plus mask rows), one plane and 32
    // bits, then six zero fields starting with compression.
    put32(40);
    put32(16);
    put32(32);
    file.insert(file.end(), {1, 0, 32, 0});
    for (int i = 0; i < 6; ++i) put32(0);
    // Pixels in stored order; the casts wrap values past 255, so pixel 254 gets 254, 255, 0.
    for (std::size_t i = 0; i < 256; ++i) {
        file.insert(file.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i + 1),
                                 static_cast<std::uint8_t>(i + 2), alpha(i)});
    }
    // One bit per pixel with the high bit leftmost, padded to 4 bytes per row.
    for (std::size_t row = 0; row < 16; ++row) {
        std::uint8_t bits[4]{};
        for (std::size_t x = 0; x < 16; ++x) {
            if (masked(row * 16 + x)) bits[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        file.insert(file.end(), bits, bits + 4);
    }
    return file;
}

TEST(Icon16Reader, FlipsRowsAndSwapsBlueAndRed) {
    const auto file = one_image_icon([](std::size_t i) { return static_cast<std::uint8_t>(255 - i); },
                                     [](std::size_t) { return false; });
    const auto pixels = icon16::first_image_rgba(file);
    ASSERT_TRUE(pixels) << pixels.error();
    // Top-left in the result is the first pixel of the last stored row (index 240).
    EXPECT_EQ((*pixels)[0], 242);
    EXPECT_EQ((*pixels)[1], 241);
    EXPECT_EQ((*pixels)[2], 240);
    EXPECT_EQ((*pixels)[3], 15);
}

TEST(Icon16Reader, BitmapWithoutAlphaTakesTransparencyFromTheMask) {
    // Every alpha is 0, so only the mask can tell pixels apart: even-numbered pixels are masked
    // and odd ones are not.
    const auto file = one_image_icon([](std::size_t) { return std::uint8_t{0}; },
                                     [](std::size_t i) { return i % 2 == 0; });
    const auto pixels = icon16::first_image_rgba(file);
    ASSERT_TRUE(pixels) << pixels.error();
    // Output pixel 0 is stored pixel 240, which is even and masked, so its alpha is 0; output
    // pixel 1 is stored pixel 241, unmasked, so its alpha is 255.
    EXPECT_EQ((*pixels)[3], 0);
    EXPECT_EQ((*pixels)[7], 255);
}

// One named way to damage an otherwise valid file, used as the test parameter.
struct Malformed {
    const char* name;
    std::function<void(Bytes&)> damage;
};

class Icon16ReaderRejects : public testing::TestWithParam<Malformed> {};

TEST_P(Icon16ReaderRejects, DamagedFile) {
    auto file = one_image_icon([](std::size_t) { return std::uint8_t{255}; },
                               [](std::size_t) { return false; });
    // The undamaged file must be accepted first, so the later rejection is due to the damage
    // alone.
    ASSERT_TRUE(icon16::first_image_rgba(file));
    GetParam().damage(file);
    EXPECT_FALSE(icon16::first_image_rgba(file));
}

// Byte positions: type at 2, count at 4, the entry's width and height at 6 and 7, bit count at 12,
// size at 14 to 17, offset at 18 to 21, and the bitmap header from 22; each case's name becomes
// the suffix of its test's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, Icon16ReaderRejects,
    testing::Values(
        Malformed{"Empty", [](Bytes& f) { f.clear(); }},
        Malformed{"CursorType", [](Bytes& f) { f[2] = 2; }},
        Malformed{"NoImages", [](Bytes& f) { f[4] = 0; }},
        Malformed{"FirstImageIs32Pixels", [](Bytes& f) { f[6] = 32; f[7] = 32; }},
        Malformed{"EightBitsPerPixel", [](Bytes& f) { f[12] = 8; }},
        Malformed{"OffsetPastTheEnd", [](Bytes& f) { f[18] = 0xFF; f[19] = 0xFF; }},
        Malformed{"SizeWrapsAround", [](Bytes& f) { f[14] = f[15] = f[16] = f[17] = 0xFF; }},
        Malformed{"TruncatedMask", [](Bytes& f) { f.pop_back(); }},
        Malformed{"CompressedBitmap", [](Bytes& f) { f[22 + 16] = 3; }},
        Malformed{"SingleHeight", [](Bytes& f) { f[22 + 8] = 16; }}),
    [](const testing::TestParamInfo<Malformed>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace payload_test
