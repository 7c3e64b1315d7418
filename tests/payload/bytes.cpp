/*
 * Reads whole files into byte vectors and assembles unsigned integers from the bytes at a given
 * offset, least or most significant byte first; le32 is two le16 reads, the second shifted 16 bits
 * up.
 */
#include "bytes.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace payload_test {

Bytes read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot open " << path;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t le16(std::span<const std::uint8_t> bytes, std::size_t at) {
    // Bytes at and at + 1 must lie in the span; for example 0x0B then 0x02 gives 0x020B.
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return le16(bytes, at) | le16(bytes, at + 2) << 16;
}

std::uint32_t be32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

}  // namespace payload_test
