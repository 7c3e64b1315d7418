#pragma once
// Whole-file reads and little/big-endian field access for the payload tests.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace payload_test {

using Bytes = std::vector<std::uint8_t>;

// The file's bytes; fails the calling test (and returns nothing) when it cannot be read.
Bytes read_file(const std::filesystem::path& path);

std::uint32_t le16(std::span<const std::uint8_t> bytes, std::size_t at);
std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at);
std::uint32_t be32(std::span<const std::uint8_t> bytes, std::size_t at);

}  // namespace payload_test
