/*
 * Reads the whole archive into memory and walks its local file headers from the front, stopping at
 * the first four bytes that are not a local header signature, such as the central directory. Each
 * entry must use method 0 and carry its size in the header. Its CRC-32 is recomputed before
 * anything is written. The first problem ends the walk with a message, and files already written
 * stay in place.
 */
#include "stored_zip.hpp"

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace wintest {
namespace {

std::uint32_t crc32(std::string_view data) {
    // Reflected CRC-32 with polynomial 0xEDB88320, the variant zip uses; the 256-entry table is
    // built once, on the first call.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : data) crc = table[(crc ^ static_cast<std::uint8_t>(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Reads `width` bytes at `at` as a little-endian number, so bytes 50 4B 03 04 give 0x04034B50; the
// caller checks the bounds first.
std::uint32_t little(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
    }
    return value;
}

}  // namespace

std::optional<std::string> unpack_stored_zip(const std::filesystem::path& archive, const std::filesystem::path& into) {
    std::ifstream in(archive, std::ios::binary);
    const std::string zip(std::istreambuf_iterator<char>(in), {});
    if (!in.eof() && !in) return "cannot read the archive";
    constexpr std::size_t HEADER = 30;
    std::size_t at = 0;
    bool any = false;
    while (at + 4 <= zip.size() && little(zip, at, 4) == 0x04034B50u) {
        if (at + HEADER > zip.size()) return "truncated entry header";
        const std::uint32_t flags = little(zip, at + 6, 2), method = little(zip, at + 8, 2);
        const std::uint32_t crc = little(zip, at + 14, 4), size = little(zip, at + 18, 4);
        const std::uint32_t name_length = little(zip, at + 26, 2), extra_length = little(zip, at + 28, 2);
        // With flag bit 3 set, the size and CRC follow the data instead of the header, so the
        // header's size could be zero and the walk would lose its place.
        if (method != 0 || (flags & 0x8) != 0) return "entry not stored plainly";
        const std::size_t data = at + HEADER + name_length + extra_length;
        if (data + size > zip.size()) return "truncated entry";
        const std::string name = zip.substr(at + HEADER, name_length);
        const std::string_view content(zip.data() + data, size);
        if (crc32(content) != crc) return "CRC mismatch in " + name;
        const std::filesystem::path target = into / std::filesystem::path(std::u8string(name.begin(), name.end()));
        std::error_code ec;
        if (name.ends_with('/')) {
            std::filesystem::create_directories(target, ec);
        } else {
            std::filesystem::create_directories(target.parent_path(), ec);
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            out.write(content.data(), static_cast<std::streamsize>(content.size()));
            if (!out) return "cannot write " + name;
        }
        // A failed folder creation usually shows first as the write failure above; a failed folder
        // for a '/' entry is reported here.
        if (ec) return "cannot make the folder of " + name;
        any = true;
        at = data + size;
    }
    if (!any) return "no entries";
    return std::nullopt;
}

}  // namespace wintest
