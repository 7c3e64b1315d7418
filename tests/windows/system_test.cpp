/*
 * Checks the Windows platform layer against the real system. It covers known folders of a user
 * with a non-ASCII name, error texts built from FormatMessageW, UTF-8 and UTF-16 path conversion,
 * decoding of child output, SHA-256 and random bytes, file access in Chinese-named folders, and
 * running a body on a thread with its own stack size and name. Each test works on files it makes
 * itself in a scratch folder from test_support, which removes them afterwards. Two tests depend on
 * the machine: one expects a non-ASCII user name, and one skips unless the OEM code page is 936.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "platform/platform.hpp"
#include "platform/windows/wide_text.hpp"
#include "test_support.hpp"

namespace {

using wintest::Path;

// Any UTF-16 unit above 0x7F counts, so a single accented letter passes as well as a Chinese name;
// surrogate halves are above 0x7F too.
bool has_non_ascii(const std::wstring& text) {
    for (const wchar_t c : text) {
        if (c > 0x7F) return true;
    }
    return false;
}

// The profile folder must end in the user name itself and equal USERPROFILE exactly. The desktop
// is only required to lie directly inside the profile, and the local data folder must be
// AppData\Local beneath it.
TEST(KnownFolders, LieInTheProfileOfTheChineseNamedUser) {
    const Path profile = platform::profile_dir();
    const auto user = wintest::environment(L"USERNAME");
    ASSERT_TRUE(user);
    EXPECT_TRUE(has_non_ascii(*user)) << "run with a Chinese user name";
    EXPECT_EQ(profile.filename().native(), *user);
    EXPECT_EQ(profile.native(), wintest::environment(L"USERPROFILE").value_or(L""));
    EXPECT_TRUE(std::filesystem::is_directory(profile));
    const auto desktop = platform::desktop_dir();
    ASSERT_TRUE(desktop);
    EXPECT_EQ(desktop->parent_path(), profile);
    EXPECT_EQ(platform::local_data_dir(), profile / L"AppData" / L"Local");
}

// The probe child is built beside the test program, so its folder stands for the folder of the
// running program.
TEST(KnownFolders, OwnProgramFolderHoldsTheTestProgram) {
    EXPECT_EQ(platform::own_program_dir(), wintest::probe_child().parent_path());
}

// Builds the expected text separately from os_error_text: the raw system message, trimmed,
// followed by " (os error 2)". The last check makes sure the message part before the code is not
// empty.
TEST(ErrorText, IsTheSystemMessageTrimmedWithTheCode) {
    wchar_t buffer[512];
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        ERROR_FILE_NOT_FOUND, 0, buffer, 512, nullptr);
    ASSERT_GT(length, 0u);
    // The loop below strips every trailing space, tab, CR or LF from the system message, so
    // os_error_text must trim the same characters for the two texts to match.
    std::wstring message(buffer, length);
    while (!message.empty() && std::wcschr(L" \t\r\n", message.back())) message.pop_back();
    const std::string text = platform::os_error_text(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(text, platform::windows::to_utf8(message) + " (os error 2)");
    EXPECT_FALSE(text.starts_with(" (os error"));
}

// When the system has no message for a code, the text gives the requested code and
// FormatMessageW's own failure code, both in decimal.
TEST(ErrorText, ACodeWithoutMessageNamesBothCodes) {
    // FormatMessageW fails for an unknown code with ERROR_MR_MID_NOT_FOUND.
    EXPECT_EQ(platform::os_error_text(0x3FFFFFFF), "OS Error 1073741823 (FormatMessageW() returned error 317)");
}

// A missing file must give the same text whether the error comes from read_file or from a
// std::error_code passed through error_from; sha256_file is only checked for failing.
TEST(ErrorText, OfAMissingFile) {
    wintest::ScratchDir dir;
    const auto read = platform::read_file(dir.path / L"缺少.txt");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, platform::os_error_text(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(platform::sha256_file(dir.path / L"缺少.txt"));
    std::error_code ec;
    (void)std::filesystem::file_size(dir.path / L"缺少.txt", ec);
    ASSERT_TRUE(ec);
    EXPECT_TRUE(platform::error_from(ec).message.ends_with(" (os error 2)")) << platform::error_from(ec).message;
}

// The emoji lies outside the Basic Multilingual Plane, so its UTF-16 form is a surrogate pair, and
// the round trip checks that the pair becomes one four-byte UTF-8 sequence again.
TEST(Texts, PathsConvertBothWays) {
    const std::string text = "C:\\users\\张三\\😀 folder";
    EXPECT_EQ(platform::path_from_text(text).native(), L"C:\\users\\张三\\\U0001F600 folder");
    EXPECT_EQ(platform::path_text(platform::path_from_text(text)), text);
}

// A high surrogate with no low one after it, and a low surrogate with no high one before it, each
// become the three-byte UTF-8 form of U+FFFD; the characters around them are kept.
TEST(Texts, UnpairedSurrogatesInAPathBecomeReplacementCharacters) {
    const std::wstring lone_high = std::wstring(L"a") + static_cast<wchar_t>(0xD83D) + L"b";
    const std::wstring lone_low = std::wstring(L"a") + static_cast<wchar_t>(0xDE00);
    // The literal is split in two so that the hex escape does not take the following b as one more
    // hex digit.
    EXPECT_EQ(platform::path_text(Path(lone_high)), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(platform::path_text(Path(lone_low)), "a\xEF\xBF\xBD");
}

// Output that is already valid UTF-8 comes back byte for byte, including empty output, CRLF
// endings and a four-byte sequence.
TEST(ChildOutput, ValidUtf8IsKeptAsItIs) {
    for (const std::string_view bytes : {"", "plain", "下载失败: 网络错误\r\n", "\xF0\x9F\x98\x80"}) {
        EXPECT_EQ(platform::decode_child_output(bytes), bytes);
    }
}

// "找不到文件" in code page 936, as Windows PowerShell writes it to a pipe on Chinese Windows.
constexpr std::string_view GBK_TEXT = "\xD5\xD2\xB2\xBB\xB5\xBD\xCE\xC4\xBC\xFE";

// The code page is given explicitly here, so this test does not depend on the machine's locale,
// unlike the one below.
TEST(ChildOutput, CodePage936BytesDecode) {
    EXPECT_EQ(platform::windows::decode_code_page(GBK_TEXT, 936), "找不到文件");
}

// decode_child_output reads invalid UTF-8 in the OEM code page, so the test needs that code page
// to be 936. The second half checks the same decoding on output captured from a real child
// process.
TEST(ChildOutput, InvalidUtf8IsReadInTheOemCodePage) {
    if (GetOEMCP() != 936) GTEST_SKIP() << "needs the OEM code page 936 (run under a Chinese locale)";
    EXPECT_EQ(platform::decode_child_output(GBK_TEXT), "找不到文件");
    const std::vector<std::string> args{"bytes", "D5D2B2BBB5BDCEC4BCFE0D0A"};
    const auto run = platform::run_captured(wintest::probe_child(), args);
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_EQ(platform::decode_child_output(run->out), "找不到文件\r\n");
}

// The lambda writes each byte as two lower-case hex digits, high nibble first. The empty input and
// "abc" are checked against fixed digests. The 200000-byte file is compared only with the
// in-memory digest of the same bytes.
TEST(Crypto, Sha256OfKnownTexts) {
    const auto hex = [](const platform::Sha256Digest& d) {
        std::string out;
        for (const auto b : d) {
            out += "0123456789abcdef"[b >> 4];
            out += "0123456789abcdef"[b & 15];
        }
        return out;
    };
    EXPECT_EQ(hex(platform::sha256({}).value()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const std::string abc = "abc";
    EXPECT_EQ(hex(platform::sha256(std::as_bytes(std::span(abc))).value()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    wintest::ScratchDir dir;
    const std::string big(200000, 'a');
    wintest::write_text(dir.path / L"数据.bin", big);
    const auto file = platform::sha256_file(dir.path / L"数据.bin");
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, platform::sha256(std::as_bytes(std::span(big))).value());
}

// Two 32-byte draws must differ; equal arrays would mean both buffers were left as they started or
// filled the same way.
TEST(Crypto, RandomBytesDiffer) {
    std::array<std::byte, 32> a{}, b{};
    ASSERT_TRUE(platform::random_bytes(a));
    ASSERT_TRUE(platform::random_bytes(b));
    EXPECT_NE(a, b);
}

// The length of 15 makes the std::string keep the bytes after its NUL, so reading the file back
// must return every byte, CRLF untranslated. A shorter second write must leave only "x", which
// shows the file is truncated. A write into a missing folder must fail with the system's
// path-not-found text.
TEST(Files, WriteReadAndExistInAChineseFolder) {
    wintest::ScratchDir dir;
    const auto file = dir.path / L"配置.json";
    const std::string content = std::string("{\"键\": 1}\r\n\0end", 15);
    ASSERT_TRUE(platform::write_file(file, std::as_bytes(std::span(content))));
    EXPECT_EQ(platform::read_file(file), content);
    EXPECT_TRUE(platform::entry_exists(file));
    EXPECT_TRUE(platform::entry_exists(dir.path));
    EXPECT_FALSE(platform::entry_exists(dir.path / L"无"));
    const std::string shorter = "x";
    // For owner_only access, only the write and the read back are checked here.
    ASSERT_TRUE(platform::write_file(file, std::as_bytes(std::span(shorter)), platform::FileAccess::owner_only));
    EXPECT_EQ(platform::read_file(file), "x");
    const auto into_missing = platform::write_file(dir.path / L"无" / L"f", std::as_bytes(std::span(shorter)));
    ASSERT_FALSE(into_missing);
    EXPECT_EQ(into_missing.error().message, platform::os_error_text(ERROR_PATH_NOT_FOUND));
}

// Deep enough to overflow the 1 MiB default stack of a Windows thread.
[[gnu::noinline]] std::size_t use_stack(std::size_t bytes) {
    // At 6 MiB the block is larger than a default thread's stack. volatile keeps the stores and
    // the read below from being dropped.
    volatile char block[6 << 20];
    // Writes one byte in every 4096, so the whole block up to bytes is really used.
    for (std::size_t i = 0; i < bytes; i += 4096) block[i] = static_cast<char>(i);
    return static_cast<std::size_t>(block[bytes / 2]);
}

// The body runs with an 8 MiB stack and uses 6 MiB of it, more than a default thread could hold.
// GetThreadDescription is looked up at run time rather than linked, so the program still starts
// where kernel32 does not export it; in that case name stays empty and the name check fails.
TEST(Thread, RunsTheBodyOnAThreadWithTheGivenStackAndName) {
    const DWORD caller = GetCurrentThreadId();
    // Starts as the caller's id, so the check below also fails if the body never ran.
    DWORD ran_on = caller;
    std::wstring name;
    const auto done = platform::run_on_thread_and_wait(8u << 20, "生成上下文 thread", [&] {
        ran_on = GetCurrentThreadId();
        use_stack(6u << 20);
        using Describe = HRESULT(WINAPI*)(HANDLE, PWSTR*);
        const auto describe = reinterpret_cast<Describe>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
        PWSTR text = nullptr;
        if (describe && SUCCEEDED(describe(GetCurrentThread(), &text))) {
            name = text;
            // GetThreadDescription allocates the description, and the caller frees it with
            // LocalFree.
            LocalFree(text);
        }
    });
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_NE(ran_on, caller);
    EXPECT_EQ(name, L"生成上下文 thread");
}

}  // namespace
