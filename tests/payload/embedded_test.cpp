// The program and icon carried in the executable, compared with the files they were made from.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bytes.hpp"
#include "payload/payload.hpp"

namespace payload_test {
namespace {

bool same_bytes(std::span<const std::byte> embedded, const Bytes& file) {
    return std::ranges::equal(embedded, file, [](std::byte a, std::uint8_t b) {
        return std::to_integer<std::uint8_t>(a) == b;
    });
}

TEST(EmbeddedPayload, IconEqualsTheCommittedFile) {
    const auto file = read_file(STELVANE_ICON_PATH);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(payload::icon_data().size(), file.size());
    EXPECT_TRUE(same_bytes(payload::icon_data(), file));
}

TEST(EmbeddedPayload, LauncherEqualsTheBuiltProgram) {
    const auto file = read_file(STELVANE_LAUNCHER_EXE_PATH);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(payload::launcher_exe_data().size(), file.size());
    EXPECT_TRUE(same_bytes(payload::launcher_exe_data(), file));
}

// In place: the bytes lie in the executable's own file mapping, not in a copy made at start-up.
TEST(EmbeddedPayload, SpansPointIntoTheMappedExecutable) {
    const auto exe = std::filesystem::read_symlink("/proc/self/exe").string();
    for (const auto span : {payload::icon_data(), payload::launcher_exe_data()}) {
        const auto first = reinterpret_cast<std::uintptr_t>(span.data());
        const auto last = first + span.size() - 1;
        std::ifstream maps("/proc/self/maps");
        bool found = false;
        for (std::string line; std::getline(maps, line);) {
            std::istringstream fields(line);
            std::string range, permissions, offset, device, inode, path;
            fields >> range >> permissions >> offset >> device >> inode >> path;
            const auto dash = range.find('-');
            const auto begin = std::stoull(range.substr(0, dash), nullptr, 16);
            const auto end = std::stoull(range.substr(dash + 1), nullptr, 16);
            if (first >= begin && first < end) {
                found = true;
                EXPECT_EQ(path, exe);
                EXPECT_LT(last, end) << "the whole blob lies in one mapping";
            }
        }
        EXPECT_TRUE(found);
    }
}

// PE32+ for x64 with the Windows GUI subsystem, read from the headers of the embedded bytes.
TEST(EmbeddedPayload, LauncherIsAnX64WindowsGuiProgram) {
    const auto data = payload::launcher_exe_data();
    Bytes exe(data.size());
    std::ranges::transform(data, exe.begin(), [](std::byte b) { return std::to_integer<std::uint8_t>(b); });
    ASSERT_GE(exe.size(), 0x40u);
    EXPECT_EQ(exe[0], 'M');
    EXPECT_EQ(exe[1], 'Z');
    const std::size_t pe = le32(exe, 0x3C);
    ASSERT_LT(pe, exe.size());
    ASSERT_GE(exe.size() - pe, 24u + 70u);
    EXPECT_EQ(le32(exe, pe), 0x00004550u);  // "PE\0\0"
    EXPECT_EQ(le16(exe, pe + 4), 0x8664u);  // x86-64
    const std::size_t optional_header = pe + 24;
    EXPECT_EQ(le16(exe, optional_header), 0x20Bu);       // PE32+
    EXPECT_EQ(le16(exe, optional_header + 68), 2u);      // Windows GUI subsystem
}

}  // namespace
}  // namespace payload_test
