// Step 1's fixed names, addresses, command texts and checksum list reading.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "installer/step_node_runtime.hpp"

namespace {

// Pins the release to one version and architecture. Both addresses point into that version's
// folder on the distribution site, and the checksum list sits beside the archive there.
TEST(NodeRelease, NamesAndAddresses) {
    EXPECT_EQ(installer::NODE_VERSION, "v22.22.3");
    EXPECT_EQ(installer::NODE_ARCH, "x64");
    EXPECT_EQ(installer::NODE_ARCHIVE_NAME, "node-v22.22.3-win-x64.zip");
    EXPECT_EQ(installer::NODE_ARCHIVE_DIR, "node-v22.22.3-win-x64");
    EXPECT_EQ(installer::node_archive_url(), "https://nodejs.org/dist/v22.22.3/node-v22.22.3-win-x64.zip");
    EXPECT_EQ(installer::node_checksums_url(), "https://nodejs.org/dist/v22.22.3/SHASUMS256.txt");
}

// Every path or address becomes a PowerShell single-quoted literal, so an ASCII apostrophe and a
// typographic right quote are each doubled. `$` and the backtick pass through unchanged because
// single quotes make them plain text. Both commands first turn the progress preference off.
TEST(NodeRelease, CommandTextsQuoteEveryValue) {
    EXPECT_EQ(installer::download_command("https://h/a'b", "/home/o\u2019k/x.zip"),
              "$ProgressPreference = 'SilentlyContinue'; Invoke-WebRequest -Uri 'https://h/a''b' "
              "-OutFile '/home/o\u2019\u2019k/x.zip' -UseBasicParsing");
    EXPECT_EQ(installer::unpack_command("/h/$x`y/a.zip", "/h/$x`y"),
              "$ProgressPreference = 'SilentlyContinue'; Expand-Archive -Path '/h/$x`y/a.zip' "
              "-DestinationPath '/h/$x`y' -Force");
}

// DIGEST is 64 lower-case hex characters and UPPER is the same characters in upper case, so a case
// that feeds UPPER shows that the result is lowered.
const std::string DIGEST = "9f2a6c0e5d1b8a3f4e7c6b5a4938271605f4e3d2c1b0a9f8e7d6c5b4a3928170";
const std::string UPPER = "9F2A6C0E5D1B8A3F4E7C6B5A4938271605F4E3D2C1B0A9F8E7D6C5B4A3928170";

struct DigestCase {
    std::string name;
    std::string checksums;
    std::optional<std::string> digest;
};

void PrintTo(const DigestCase& c, std::ostream* os) { *os << c.name; }

class ListedDigest : public testing::TestWithParam<DigestCase> {};

// Each case feeds a whole checksum list and expects the digest from the line whose file name
// equals the archive name exactly, or nothing at all.
TEST_P(ListedDigest, FindsTheLineOfExactlyThatFile) {
    EXPECT_EQ(installer::listed_digest(GetParam().checksums, "node-v22.22.3-win-x64.zip"), GetParam().digest);
}

// A line is the digest, one space, then a second space or an asterisk, then the name. The line
// feed may be missing or preceded by a carriage return, and the first matching line wins. A name
// with a folder or a suffix does not match. A digest that is 63 characters long or not hex yields
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListedDigest,
    testing::Values(
        DigestCase{"AmongOthers",
                   std::string(64, 'a') + "  node-v22.22.3-win-x86.zip\n" + DIGEST +
                       "  node-v22.22.3-win-x64.zip\n" + std::string(64, 'b') + "  node-v22.22.3.tar.gz\n",
                   DIGEST},
        DigestCase{"LastLineWithoutLineFeed", DIGEST + "  node-v22.22.3-win-x64.zip", DIGEST},
        DigestCase{"CarriageReturns", DIGEST + "  node-v22.22.3-win-x64.zip\r\n", DIGEST},
        DigestCase{"BinaryMark", DIGEST + " *node-v22.22.3-win-x64.zip\n", DIGEST},
        DigestCase{"UpperCaseHexIsNormalised", UPPER + "  node-v22.22.3-win-x64.zip\n", DIGEST},
        DigestCase{"FirstMatchingLineWins",
                   DIGEST + "  node-v22.22.3-win-x64.zip\n" + std::string(64, 'c') + "  node-v22.22.3-win-x64.zip\n",
                   DIGEST},
        DigestCase{"Missing", std::string(64, 'a') + "  node-v22.22.3-win-x86.zip\n", std::nullopt},
        DigestCase{"LongerNameDoesNotCount", DIGEST + "  node-v22.22.3-win-x64.zip.sig\n", std::nullopt},
        DigestCase{"FolderPartDoesNotCount", DIGEST + "  win-x64/node-v22.22.3-win-x64.zip\n", std::nullopt},
        DigestCase{"ShortDigestIgnored", DIGEST.substr(1) + "  node-v22.22.3-win-x64.zip\n", std::nullopt},
        DigestCase{"NonHexDigestIgnored", std::string(64, 'g') + "  node-v22.22.3-win-x64.zip\n", std::nullopt},
        DigestCase{"Empty", "", std::nullopt}),
    [](const auto& p) { return p.param.name; });

}  // namespace
