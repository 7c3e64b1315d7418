// stelvane_icon16 ICON_FILE OUTPUT_CPP: writes the icon's 16 x 16 image as the default window icon.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "icon16.hpp"

// Exits with 2 for wrong arguments and 1 when the icon cannot be read or parsed or the output
// cannot be written.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: stelvane_icon16 ICON_FILE OUTPUT_CPP\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "stelvane_icon16: cannot open %s\n", argv[1]);
        return 1;
    }
    // The whole file is read in binary, unchanged.
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const auto pixels = icon16::first_image_rgba(bytes);
    if (!pixels) {
        std::fprintf(stderr, "stelvane_icon16: %s: %s\n", argv[1], pixels.error().c_str());
        return 1;
    }
    const std::string source = icon16::window_icon_source(*pixels);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(source.data(), static_cast<std::streamsize>(source.size()));
    // Closing before the check makes a failed final flush show in the stream state.
    out.close();
    if (!out) {
        std::fprintf(stderr, "stelvane_icon16: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
