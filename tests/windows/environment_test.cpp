/*
 * Checks the platform layer's reading and writing of the user-level Path in the registry and of
 * the process PATH. The registry tests plant exact bytes with write_raw, go through
 * platform::read_user_path and write_user_path, then compare the stored type and bytes through
 * read_raw. SavedUserPath puts the user's real value back at the end of each test, even one ended
 * by a failed assertion. The process tests swap PATH with ScopedEnv and start the probe child to
 * see what a child inherits.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/platform.hpp"
#include "test_support.hpp"

namespace {

using wintest::ScopedEnv;

// One registry value as its type and exact bytes; the defaulted equality lets a test compare both
// at once.
struct RawValue {
    DWORD kind = REG_NONE;
    std::vector<BYTE> bytes;
    bool operator==(const RawValue&) const = default;
};

// Encodes as UTF-16 plus the two zero bytes of the terminating NUL that the registry stores for
// strings; e.g. L"C:" gives 4 bytes of text and 6 in all.
std::vector<BYTE> wide_bytes(std::wstring_view text) {
    const auto* begin = reinterpret_cast<const BYTE*>(text.data());
    std::vector<BYTE> bytes(begin, begin + text.size() * sizeof(wchar_t));
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// Gives nullopt when the key or the value is missing or cannot be read, which the restore in
// SavedUserPath turns back into an absent value.
std::optional<RawValue> read_raw() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Environment", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    RawValue value;
    DWORD size = 0;
    // The first query passes no buffer and only learns the size in bytes; the second fills a
    // buffer of exactly that size.
    LSTATUS status = RegQueryValueExW(key, L"Path", nullptr, &value.kind, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        value.bytes.resize(size);
        status = RegQueryValueExW(key, L"Path", nullptr, &value.kind, value.bytes.data(), &size);
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return value;
}

// A nullopt deletes the value, so restoring reproduces a Path that did not exist before the test.
void write_raw(const std::optional<RawValue>& value) {
    HKEY key = nullptr;
    // ASSERT_EQ in a void helper only returns from the helper, not from the calling test.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Environment", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    if (value) {
        RegSetValueExW(key, L"Path", 0, value->kind, value->bytes.data(), static_cast<DWORD>(value->bytes.size()));
    } else {
        RegDeleteValueW(key, L"Path");
    }
    RegCloseKey(key);
}

// Puts back whatever user-level Path the test found.
struct SavedUserPath {
    // Reads before the test body writes anything; the destructor also runs when an ASSERT ends the
    // test early.
    SavedUserPath() : saved(read_raw()) {}
    ~SavedUserPath() { write_raw(saved); }
    std::optional<RawValue> saved;
};

TEST(UserPath, AnExpandableValueIsReadUnexpandedAndKeptByteForByteAfterTheAppend) {
    const SavedUserPath saved;
    // The literal %USERPROFILE% shows the value was not expanded on reading; the non-ASCII folder
    // checks the UTF-16 to UTF-8 round trip.
    const std::wstring stored = L"%USERPROFILE%\\bin;C:\\工具";
    write_raw(RawValue{REG_EXPAND_SZ, wide_bytes(stored)});
    const auto read = platform::read_user_path();
    ASSERT_TRUE(read) << read.error().message;
    ASSERT_TRUE(*read);
    EXPECT_EQ(**read, "%USERPROFILE%\\bin;C:\\工具");
    const std::string appended = **read + ";C:\\users\\张三\\.stelvane-node";
    ASSERT_TRUE(platform::write_user_path(appended));
    // The type must stay REG_EXPAND_SZ and the old bytes must stay unchanged in front of the
    // appended folder.
    EXPECT_EQ(read_raw(), (RawValue{REG_EXPAND_SZ, wide_bytes(stored + L";C:\\users\\张三\\.stelvane-node")}));
}

// Windows keeps whatever UTF-16 a program stored, paired surrogates or not.
TEST(UserPath, AValueWithAnUnpairedSurrogateIsKeptByteForByteAfterTheAppend) {
    const SavedUserPath saved;
    // Both surrogate units are left without their partner: the high one is followed by 'x', and
    // the low one ends the string.
    const std::wstring stored = std::wstring(L"C:\\工具") + static_cast<wchar_t>(0xD83D) + L"x;C:\\b" +
                                static_cast<wchar_t>(0xDE00);
    write_raw(RawValue{REG_EXPAND_SZ, wide_bytes(stored)});
    const auto read = platform::read_user_path();
    ASSERT_TRUE(read && *read);
    // The read text must carry the lone units through so that the write puts them back unchanged.
    ASSERT_TRUE(platform::write_user_path(**read + ";C:\\users\\张三\\.stelvane-node"));
    EXPECT_EQ(read_raw(), (RawValue{REG_EXPAND_SZ, wide_bytes(stored + L";C:\\users\\张三\\.stelvane-node")}));
}

TEST(UserPath, APlainValueStaysPlain) {
    const SavedUserPath saved;
    // A plain REG_SZ value containing percent signs must not be switched to the expandable type
    // when it is written.
    write_raw(RawValue{REG_SZ, wide_bytes(L"C:\\a;%NOT_EXPANDED%")});
    ASSERT_TRUE(platform::write_user_path("C:\\a;%NOT_EXPANDED%;C:\\b"));
    EXPECT_EQ(read_raw(), (RawValue{REG_SZ, wide_bytes(L"C:\\a;%NOT_EXPANDED%;C:\\b")}));
}

TEST(UserPath, AValueWithoutItsTerminatingNulIsReadWhole) {
    const SavedUserPath saved;
    const std::wstring stored = L"C:\\甲";
    const auto* begin = reinterpret_cast<const BYTE*>(stored.data());
    // Stores the characters without the two NUL bytes; the reader must use the full size and keep
    // the last character.
    write_raw(RawValue{REG_EXPAND_SZ, std::vector<BYTE>(begin, begin + stored.size() * sizeof(wchar_t))});
    const auto read = platform::read_user_path();
    ASSERT_TRUE(read && *read);
    EXPECT_EQ(**read, "C:\\甲");
}

TEST(UserPath, NoValueIsNoneAndTheFirstWriteCreatesIt) {
    const SavedUserPath saved;
    // With the value deleted, reading succeeds but holds no value, which is different from an
    // error.
    write_raw(std::nullopt);
    const auto read = platform::read_user_path();
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_FALSE(*read);
    ASSERT_TRUE(platform::write_user_path("C:\\users\\张三\\.stelvane-node"));
    const auto created = read_raw();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->bytes, wide_bytes(L"C:\\users\\张三\\.stelvane-node"));
    // A Path created from nothing gets the expandable type.
    EXPECT_EQ(created->kind, static_cast<DWORD>(REG_EXPAND_SZ));
}

TEST(UserPath, AValueThatIsNotTextIsAnErrorAndLeftAlone) {
    const SavedUserPath saved;
    // Three raw bytes of a non-text type: both reading and writing must refuse, and the value must
    // stay byte for byte as it was.
    const RawValue binary{REG_BINARY, {1, 2, 3}};
    write_raw(binary);
    EXPECT_FALSE(platform::read_user_path());
    EXPECT_FALSE(platform::write_user_path("C:\\x"));
    EXPECT_EQ(read_raw(), binary);
}

TEST(ProcessPath, IsReplacedWholeAndInheritedByChildren) {
    // Restores the test process's own PATH when the test ends.
    const ScopedEnv restore(L"PATH", wintest::environment(L"PATH"));
    const std::string value = "C:\\users\\张三\\.stelvane-node;C:\\windows\\system32";
    ASSERT_TRUE(platform::set_process_path(value));
    EXPECT_EQ(platform::process_path(), value);
    const std::vector<std::string> args{"env", "PATH"};
    // The probe child prints its PATH, which shows the new value reaches processes started
    // afterwards.
    const auto run = platform::run_captured(wintest::probe_child(), args);
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_EQ(run->out, value);
}

TEST(ProcessPath, IsEmptyWhenAbsentOrNotValidUnicode) {
    {
        // The inner scope removes PATH only for the first check; the second ScopedEnv then sets a
        // value that ends in a lone high surrogate.
        const ScopedEnv path(L"PATH", std::nullopt);
        EXPECT_EQ(platform::process_path(), "");
    }
    const ScopedEnv path(L"PATH", std::wstring(L"C:\\a;C:\\") + static_cast<wchar_t>(0xD800));
    EXPECT_EQ(platform::process_path(), "");
}

}  // namespace
