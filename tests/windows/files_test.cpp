/*
 * Tests the platform layer's file writing and folder operations in scratch folders, mostly with
 * non-ASCII names. The write_file tests check that a replacement leaves no side files, that it
 * clears its own leftovers by exact name and nothing else, that a failed replace keeps the old
 * content, that a link is written through, and that owner-only access produces a protected list.
 * access_list_of reads a file's access list back as grants sorted by SID so it can be compared
 * with OWNER_ONLY_GRANTS. The folder tests check each operation's success and that failures carry
 * the operating system's error text.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>

#include "platform/platform.hpp"
#include "test_support.hpp"

namespace {

using wintest::Path;

// Views the string's characters as bytes without copying them, the form write_file takes.
std::span<const std::byte> bytes(std::string_view text) { return std::as_bytes(std::span(text)); }

std::vector<Path> sorted(std::vector<Path> paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The folder's direct entries as sorted full paths, so they compare with an expected list whatever
// order the listing gives.
std::vector<Path> entries_of(const Path& dir) {
    std::vector<Path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

TEST(WriteFile, ReplacesTheContentAndLeavesNothingElseBehind) {
    wintest::ScratchDir dir;
    const auto file = dir.path / L"配置.json";
    wintest::write_text(file, "old and longer");
    ASSERT_TRUE(platform::write_file(file, bytes("new")));
    EXPECT_EQ(platform::read_file(file), "new");
    // Only the target remains, so no temporary file was left beside it.
    EXPECT_EQ(entries_of(dir.path), std::vector<Path>{file});
}

// Thirty-two lowercase hex digits, the length and alphabet the leftover pattern takes.
const std::wstring HEX = L"0123456789abcdef0123456789abcdef";

// What a write cut short left beside the target (".<name>.<32 hex digits>.new") goes with the next
// write of that target; nothing else does, nor what cannot be removed, and the write succeeds.
TEST(WriteFile, TheNextWriteRemovesTheTargetsLeftoversAndNothingElse) {
    wintest::ScratchDir dir;
    const auto file = dir.path / L"stelvane.json";
    wintest::write_text(file, "old");
    // Both follow the pattern exactly: a dot, the target's name, a dot, 32 lowercase hex digits
    // and ".new".
    const std::wstring leftovers[] = {L".stelvane.json." + HEX + L".new", L".stelvane.json." + std::wstring(32, L'f') + L".new"};
    // Each differs from the pattern in one way: another name, no leading dot, 16, 31 or 33 digits,
    // an uppercase or non-hex digit, another suffix or an extra suffix.
    const std::wstring look_alikes[] = {
        L".stelvane.jso." + HEX + L".new",
        L".icon.ico." + HEX + L".new",
        L"stelvane.json." + HEX + L".new",
        L".stelvane.json." + HEX.substr(0, 16) + L".new",
        L".stelvane.json." + HEX.substr(1) + L".new",
        L".stelvane.json." + HEX + L"0.new",
        L".stelvane.json." + std::wstring(31, L'a') + L"A.new",
        L".stelvane.json." + std::wstring(31, L'a') + L"\u00e9.new",
        L".stelvane.json." + HEX + L".tmp",
        L".stelvane.json." + HEX + L".new.bak",
    };
    for (const std::wstring& name : leftovers) wintest::write_text(dir.path / name, "a stale copy");
    for (const std::wstring& name : look_alikes) wintest::write_text(dir.path / name, "the user's own");
    // A folder whose name fits the pattern must survive, so only files are taken.
    const auto folder = dir.path / (L".stelvane.json." + std::wstring(32, L'0') + L".new");
    std::filesystem::create_directory(folder);
    // Held open by another program that lets nobody delete it.
    const auto held_name = dir.path / (L".stelvane.json." + std::wstring(32, L'1') + L".new");
    wintest::write_text(held_name, "in use");
    // Sharing read and write but not delete keeps the leftover from being removed while this
    // handle is open.
    const HANDLE held = CreateFileW(held_name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    // The write runs while the handle is still open; the handle is closed before the assertion so
    // a failure does not leak it.
    const auto written = platform::write_file(file, bytes("new"));
    CloseHandle(held);
    ASSERT_TRUE(written) << written.error().message;

    // Both stale copies must be gone; the target, the folder, the held file and every look-alike
    // must remain.
    std::vector<Path> expected{file, folder, held_name};
    for (const std::wstring& name : look_alikes) expected.push_back(dir.path / name);
    EXPECT_EQ(entries_of(dir.path), sorted(expected));
    EXPECT_EQ(platform::read_file(file), "new");
    EXPECT_EQ(platform::read_file(held_name), "in use");
    for (const std::wstring& name : look_alikes) EXPECT_EQ(platform::read_file(dir.path / name), "the user's own");
}

TEST(WriteFile, AFailedReplaceKeepsTheOldContentAndRemovesTheNewFile) {
    wintest::ScratchDir dir;
    const auto file = dir.path / L"占用.json";
    wintest::write_text(file, "old");
    // Held open by another program that lets nobody delete or rename it.
    const HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The replace must fail because the target is held open without delete sharing.
    const auto written = platform::write_file(file, bytes("new"));
    CloseHandle(held);
    ASSERT_FALSE(written);
    // A closing parenthesis marks that the OS error code was appended to the message.
    EXPECT_TRUE(written.error().message.ends_with(")")) << written.error().message;
    EXPECT_EQ(platform::read_file(file), "old");
    // The failed replace also removed its new file, so only the target remains.
    EXPECT_EQ(entries_of(dir.path), std::vector<Path>{file});

    const auto folder = dir.path / L"文件夹";
    std::filesystem::create_directory(folder);
    // A folder as the target is refused, stays a folder, and no side file is left next to it.
    EXPECT_FALSE(platform::write_file(folder, bytes("new")));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(entries_of(dir.path), sorted({folder, file}));
}

// A symbolic link at `link` to `target`. Wine has no Windows links; a Unix one, made by the Unix
// program that Wine starts like any other, is followed when the file is opened.
bool make_link(const Path& link, const Path& target) {
    // The unprivileged flag lets creation work without elevation where Windows allows it; success
    // also requires the entry to read back as a link.
    if (CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
        std::filesystem::is_symlink(link)) {
        return true;
    }
    // Outside Wine, a failed Windows link means the test cannot set up its link.
    if (!wintest::under_wine()) return false;
    using UnixName = char*(CDECL*)(LPCWSTR);
    // The function is looked up at run time because only Wine's kernel32 has it; the names it
    // returns are freed with HeapFree below.
    const auto unix_name = reinterpret_cast<UnixName>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    // Removes whatever the first attempt may have left behind, so ln -s does not fail on an
    // existing name.
    std::filesystem::remove(link);
    char* from = unix_name(target.c_str());
    char* to = unix_name(link.c_str());
    // Both Unix names are quoted so that spaces and non-ASCII names reach ln whole.
    std::wstring line = L"ln -s \"" + platform::path_from_text(from).native() + L"\" \"" +
                        platform::path_from_text(to).native() + L"\"";
    HeapFree(GetProcessHeap(), 0, from);
    HeapFree(GetProcessHeap(), 0, to);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // Starts the Unix ln program through its Windows path under drive Z:.
    if (!CreateProcessW(L"Z:\\bin\\ln", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        return false;
    }
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    // Wine does not wait for a Unix program; the link shows up when it is done.
    for (int i = 0; i < 600 && !platform::entry_exists(link); ++i) Sleep(50);
    return platform::entry_exists(link);
}

TEST(WriteFile, ALinkIsWrittenThroughAndStays) {
    wintest::ScratchDir dir;
    const auto target = dir.path / L"真" / L"stelvane.json";
    const auto link = dir.path / L"stelvane.json";
    std::filesystem::create_directory(target.parent_path());
    wintest::write_text(target, "old");
    ASSERT_TRUE(make_link(link, target));
    ASSERT_TRUE(platform::write_file(link, bytes("new")));
    // Had the link been replaced by a file of its own, the target would still hold the old text.
    EXPECT_EQ(platform::read_file(target), "new");
    EXPECT_EQ(platform::read_file(link), "new");
    // The target's folder holds only the target, so no side file appeared beside the real file.
    EXPECT_EQ(entries_of(target.parent_path()), std::vector<Path>{target});
    // The link is still there beside the folder and was not replaced by a plain file.
    EXPECT_EQ(entries_of(dir.path), sorted({link, target.parent_path()}));
}

// Gives "<no SID>" when conversion fails, so a bad entry still prints readably; the string is
// converted to UTF-8 through path_text.
std::string sid_text(PSID sid) {
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) return "<no SID>";
    std::string out = platform::path_text(text);
    LocalFree(text);
    return out;
}

// The SID of the user the test process runs as, read from its token into a 512-byte buffer.
std::string current_user() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    unsigned char buffer[512];
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
    CloseHandle(token);
    return sid_text(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
}

// One entry of an access list as the tests compare it; an entry that is not an allow entry gets an
// empty SID, mask 0 and its type in flags, so it can never equal an owner-only grant.
struct Grant {
    std::string sid;
    ACCESS_MASK mask = 0;
    BYTE flags = 0;
    bool operator==(const Grant&) const = default;
};

// Lets gtest print a mismatched grant readably, with the mask in hex.
void PrintTo(const Grant& grant, std::ostream* out) {
    *out << grant.sid << " mask " << std::hex << grant.mask << " flags " << int{grant.flags};
}

struct AccessList {
    bool is_protected = false;
    std::vector<Grant> grants;
};

// Gives an empty, unprotected list when the access list cannot be read; is_protected comes from
// the descriptor's control bits.
AccessList access_list_of(const Path& file) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    AccessList list;
    if (GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &descriptor) != ERROR_SUCCESS) {
        return list;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    list.is_protected = control & SE_DACL_PROTECTED;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        GetAce(dacl, i, &ace);
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        // Entries of any other type are kept rather than dropped, so an extra deny entry still
        // shows up as a mismatch.
        if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) {
            list.grants.push_back({{}, 0, allowed->Header.AceType});
            continue;
        }
        list.grants.push_back({sid_text(&allowed->SidStart), allowed->Mask, allowed->Header.AceFlags});
    }
    LocalFree(descriptor);
    // The order of the entries does not matter for grants only.
    std::sort(list.grants.begin(), list.grants.end(), [](const Grant& a, const Grant& b) { return a.sid < b.sid; });
    return list;
}

// Full access for the system account and the user, nothing inherited, nobody else.
const std::vector<Grant> OWNER_ONLY_GRANTS = [] {
    // Flags 0 means neither entry is inherited; the list is sorted by SID the same way
    // access_list_of sorts, so the two vectors can be compared directly.
    std::vector<Grant> grants{{"S-1-5-18", FILE_ALL_ACCESS, 0}, {current_user(), FILE_ALL_ACCESS, 0}};
    std::sort(grants.begin(), grants.end(), [](const Grant& a, const Grant& b) { return a.sid < b.sid; });
    return grants;
}();

TEST(WriteFile, OwnerOnlyGivesAProtectedListOfTheUserAndTheSystemAccount) {
    wintest::ScratchDir dir;
    const auto file = dir.path / L"stelvane.json";
    wintest::write_text(file, "old");
    // The file already exists, so owner_only must also replace the access of an existing target.
    ASSERT_TRUE(platform::write_file(file, bytes("{}"), platform::FileAccess::owner_only));
    EXPECT_EQ(platform::read_file(file), "{}");
    const AccessList list = access_list_of(file);
    // Wine keeps the entries of the list but not its protected mark.
    if (!wintest::under_wine()) {
        EXPECT_TRUE(list.is_protected);
    }
    // Exactly the two grants, with no inherited or extra entries.
    EXPECT_EQ(list.grants, OWNER_ONLY_GRANTS);
    EXPECT_EQ(entries_of(dir.path), std::vector<Path>{file});
}

TEST(WriteFile, NormalAccessIsInheritedFromTheFolder) {
    wintest::ScratchDir dir;
    const auto file = dir.path / L"普通.txt";
    ASSERT_TRUE(platform::write_file(file, bytes("x")));
    const AccessList list = access_list_of(file);
    // Default access takes the folder's inherited list, so it is neither protected nor the
    // owner-only pair.
    EXPECT_FALSE(list.is_protected);
    EXPECT_NE(list.grants, OWNER_ONLY_GRANTS);
}

TEST(FolderOperations, CreateFoldersMakesEveryMissingFolderAndAcceptsAnExistingOne) {
    wintest::ScratchDir dir;
    const auto deep = dir.path / L"甲" / L"乙 丙" / L"丁";
    // Creates three levels in one call; the second call on the existing folder must also succeed.
    ASSERT_TRUE(platform::create_folders(deep));
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    EXPECT_TRUE(platform::create_folders(deep));
    wintest::write_text(dir.path / L"文件", "");
    const auto over_file = platform::create_folders(dir.path / L"文件");
    ASSERT_FALSE(over_file);
    // A file at the path is reported with the system's "already exists" text.
    EXPECT_EQ(over_file.error().message, platform::os_error_text(ERROR_ALREADY_EXISTS));
    const auto below_file = platform::create_folders(dir.path / L"文件" / L"下");
    ASSERT_FALSE(below_file);
    // A path below a file fails with the OS code appended in parentheses.
    EXPECT_TRUE(below_file.error().message.ends_with(")")) << below_file.error().message;
}

TEST(FolderOperations, RenameReplacesAFileButNotAFolder) {
    wintest::ScratchDir dir;
    const auto from = dir.path / L"新", to = dir.path / L"旧";
    wintest::write_text(from, "new");
    wintest::write_text(to, "old");
    // Renaming over an existing file replaces its content.
    ASSERT_TRUE(platform::rename_entry(from, to));
    EXPECT_EQ(platform::read_file(to), "new");
    EXPECT_FALSE(std::filesystem::exists(from));
    const auto folder = dir.path / L"夹";
    std::filesystem::create_directory(folder);
    // Renaming onto a folder fails and leaves the source file untouched.
    EXPECT_FALSE(platform::rename_entry(to, folder));
    EXPECT_EQ(platform::read_file(to), "new");
    const auto missing = platform::rename_entry(dir.path / L"无", dir.path / L"有");
    ASSERT_FALSE(missing);
    // A missing source gives the system's "file not found" text.
    EXPECT_EQ(missing.error().message, platform::os_error_text(ERROR_FILE_NOT_FOUND));
    // A folder can be renamed to a free name.
    ASSERT_TRUE(platform::rename_entry(folder, dir.path / L"夹二"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path / L"夹二"));
}

TEST(FolderOperations, RemoveFileTakesAReadOnlyFileButNoFolder) {
    wintest::ScratchDir dir;
    const auto file = dir.path / L"只读.exe";
    wintest::write_text(file, "x");
    // The read-only attribute must not stop remove_file.
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(platform::remove_file(file));
    EXPECT_FALSE(std::filesystem::exists(file));
    const auto missing = platform::remove_file(file);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, platform::os_error_text(ERROR_FILE_NOT_FOUND));
    // The message ends with the code in the form " (os error 2)".
    EXPECT_TRUE(missing.error().message.ends_with(" (os error 2)")) << missing.error().message;
    const auto folder = dir.path / L"夹";
    std::filesystem::create_directory(folder);
    // remove_file refuses a folder and leaves it in place.
    EXPECT_FALSE(platform::remove_file(folder));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(FolderOperations, RemoveEmptyFolderRefusesOneWithEntries) {
    wintest::ScratchDir dir;
    const auto folder = dir.path / L"夹";
    std::filesystem::create_directory(folder);
    wintest::write_text(folder / L"f", "");
    const auto full = platform::remove_empty_folder(folder);
    ASSERT_FALSE(full);
    // A folder with one entry gives the system's "directory not empty" text.
    EXPECT_EQ(full.error().message, platform::os_error_text(ERROR_DIR_NOT_EMPTY));
    std::filesystem::remove(folder / L"f");
    ASSERT_TRUE(platform::remove_empty_folder(folder));
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(FolderOperations, ListFolderGivesTheFullPathsOfItsEntries) {
    wintest::ScratchDir dir;
    // A name with a space and one starting with a dot must both be listed.
    for (const wchar_t* name : {L"甲.txt", L"乙 丙", L".隐藏"}) wintest::write_text(dir.path / name, "");
    std::filesystem::create_directory(dir.path / L"夹");
    auto listed = platform::list_folder(dir.path);
    ASSERT_TRUE(listed) << listed.error().message;
    std::sort(listed->begin(), listed->end());
    EXPECT_EQ(*listed, entries_of(dir.path));
    EXPECT_EQ(listed->size(), 4u);
    std::filesystem::create_directory(dir.path / L"空");
    // An empty folder gives an empty list, not an error.
    EXPECT_EQ(platform::list_folder(dir.path / L"空"), std::vector<Path>{});
    const auto missing = platform::list_folder(dir.path / L"无");
    ASSERT_FALSE(missing);
    // A missing folder gives the system's "path not found" text.
    EXPECT_EQ(missing.error().message, platform::os_error_text(ERROR_PATH_NOT_FOUND));
}

}  // namespace
