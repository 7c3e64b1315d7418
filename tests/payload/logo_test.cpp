// The brand logo shown by the page.

#include <gtest/gtest.h>

#include "bytes.hpp"
#include "png_image.hpp"

namespace payload_test {
namespace {

// SetUp decodes the logo before each test, and a failed decode stops that test before its body
// runs.
class Logo : public testing::Test {
protected:
    void SetUp() override {
        auto decoded = decode_png(read_file(STELVANE_LOGO_PATH));
        ASSERT_TRUE(decoded) << decoded.error();
        image = std::move(*decoded);
    }
    PngImage image;
};

TEST_F(Logo, IsANonInterlacedEightBitRgbaImageOfTheBrandSize) {
    EXPECT_EQ(image.header.width, 2391u);
    EXPECT_EQ(image.header.height, 531u);
    EXPECT_EQ(image.header.bit_depth, 8);
    EXPECT_EQ(image.header.colour_type, 6);
    EXPECT_EQ(image.header.interlace, 0);
}

TEST_F(Logo, DeclaresFiveThousandSixHundredSixtyNinePixelsPerMetre) {
    ASSERT_TRUE(image.density);
    EXPECT_EQ(image.density->x_per_unit, 5669u);
    EXPECT_EQ(image.density->y_per_unit, 5669u);
    EXPECT_EQ(image.density->unit, 1);  // metre
}

TEST_F(Logo, AboutThreeQuartersIsFullyTransparentAndTheRestWhiteOrGold) {
    std::size_t transparent = 0;
    std::size_t white = 0;
    std::size_t gold = 0;
    std::size_t other_opaque = 0;
    // Steps one RGBA pixel per iteration; semi-transparent pixels count toward none of the tallies
    // but still toward the pixel total.
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        const auto r = image.rgba[i], g = image.rgba[i + 1], b = image.rgba[i + 2], a = image.rgba[i + 3];
        if (a == 0) {
            ++transparent;
        } else if (a == 255) {
            const bool is_white = r == 255 && g == 255 && b == 255;
            // Gold is a band rather than one colour; a fully opaque pixel that is neither white
            // nor gold still passes as long as its red and green stay high.
            const bool is_gold = r >= 0xE0 && g >= 0x90 && g <= 0xD0 && b <= 0x40;
            white += is_white;
            gold += is_gold;
            // White, gold and the blends where they meet all have high red and green.
            other_opaque += r < 0xE0 || g < 0x90;
        }
    }
    const double pixels = static_cast<double>(image.rgba.size() / 4);
    // The transparent share must lie between 0.71 and 0.79 of the 2391 x 531 pixels.
    EXPECT_NEAR(static_cast<double>(transparent) / pixels, 0.75, 0.04);
    EXPECT_GT(white, 50'000u);
    EXPECT_GT(gold, 50'000u);
    EXPECT_EQ(other_opaque, 0u);
}

}  // namespace
}  // namespace payload_test
