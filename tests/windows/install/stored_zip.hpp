#pragma once
// Unpacks a zip archive whose entries are stored without compression (as the simulated release
// is packed), checking each entry's CRC-32 the way an unpacker finds a damaged archive.

#include <filesystem>
#include <optional>
#include <string>

namespace wintest {

// None on success, else what is wrong with the archive.
std::optional<std::string> unpack_stored_zip(const std::filesystem::path& archive, const std::filesystem::path& into);

}  // namespace wintest
