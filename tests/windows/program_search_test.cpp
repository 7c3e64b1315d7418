/*
 * These tests check how platform::find_program and platform::run_captured turn a program name into
 * a file, and one process start-up rule for libraries. Each test builds a SearchFolders scratch
 * tree holding probe copies named tool.exe, then sets PATH through ScopedEnv for one scope. Inner
 * braces end a ScopedEnv early, so that a later PATH in the same test starts clean. Tests that
 * change the current folder put it back before their first ASSERT, because a failing ASSERT
 * returns at once.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/platform.hpp"
#include "test_support.hpp"

namespace {

using platform::find_program;
using wintest::Path;
using wintest::ScopedEnv;

// Passes a buffer of MAX_PATH characters to `query` and keeps exactly the count it returns, so the
// Path holds no trailing NUL.
Path folder_of(UINT(WINAPI* query)(LPWSTR, UINT)) {
    wchar_t buffer[MAX_PATH];
    const UINT length = query(buffer, MAX_PATH);
    return Path(std::wstring(buffer, length));
}

// Each instance makes a fresh scratch folder with tool.exe copied into 甲 and 乙. 无 is never
// created, so it serves as a PATH entry that names an absent folder.
struct SearchFolders {
    SearchFolders() {
        for (const wchar_t* name : {L"甲", L"乙"}) wintest::copy_probe(dir.path / name / L"tool.exe");
    }
    // dir is declared before a, b and missing, so dir.path is already set when they are built from
    // it.
    wintest::ScratchDir dir;
    Path a = dir.path / L"甲";
    Path b = dir.path / L"乙";
    Path missing = dir.path / L"无";
};

TEST(ProgramSearch, FollowsThePathInOrderAndSkipsEmptyEntries) {
    SearchFolders f;
    {
        // In ";;无;乙;;甲;" the empty entries and the absent 无 are passed over, and 乙 wins because it
        // comes before 甲.
        const ScopedEnv path(L"PATH", L";;" + f.missing.native() + L";" + f.b.native() + L";;" + f.a.native() + L";");
        EXPECT_EQ(find_program("tool"), f.b / L"tool.exe");
    }
    const ScopedEnv path(L"PATH", f.a.native() + L";" + f.b.native());
    EXPECT_EQ(find_program("tool"), f.a / L"tool.exe");
    const std::vector<std::string> whoami{"whoami"};
    // A bare name given to run_captured is resolved the same way. Its output has to be the path of
    // the copy in 甲, so the started program is the one that find_program reports.
    const auto run = platform::run_captured("tool", whoami);
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_EQ(run->out, platform::path_text(f.a / L"tool.exe"));
}

TEST(ProgramSearch, AddsExeOnlyToANameWithoutExtension) {
    SearchFolders f;
    wintest::copy_probe(f.a / L"tool.v2.exe");
    const ScopedEnv path(L"PATH", f.a.native());
    EXPECT_EQ(find_program("tool"), f.a / L"tool.exe");
    EXPECT_EQ(find_program("tool.exe"), f.a / L"tool.exe");
    EXPECT_FALSE(find_program("tool.v2"));
}

TEST(ProgramSearch, SkipsAFolderNamedLikeTheProgram) {
    SearchFolders f;
    // A folder named tool.exe in the first entry must not count as a match, so the search goes on
    // to 乙.
    std::filesystem::create_directories(f.missing / L"tool.exe");
    const ScopedEnv path(L"PATH", f.missing.native() + L";" + f.b.native());
    EXPECT_EQ(find_program("tool"), f.b / L"tool.exe");
}

TEST(ProgramSearch, NeverLooksInTheCurrentFolder) {
    SearchFolders f;
    wchar_t old[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, old);
    // 甲 holds tool.exe, so a match here could only come from the current folder.
    ASSERT_TRUE(SetCurrentDirectoryW(f.a.c_str()));
    const ScopedEnv path(L"PATH", f.missing.native());
    const auto found = find_program("tool");
    const auto run = platform::run_captured("tool", {});
    // The folder is put back before the ASSERTs below, because one of them may return early.
    SetCurrentDirectoryW(old);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().message, "program not found");
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().message, "program not found");
}

// The wizard usually starts from the Downloads folder, where a page can leave any program.
TEST(ProgramSearch, NeverLooksInTheOwnFolder) {
    SearchFolders f;
    {
        // PATH names only the absent folder. The name has no copy in 甲 or 乙 yet, so neither call
        // may find it.
        const ScopedEnv path(L"PATH", f.missing.native());
        EXPECT_FALSE(find_program("own_folder_probe"));
        EXPECT_FALSE(platform::run_captured("own_folder_probe", {}));
    }
    // Once a copy lies in a PATH folder the same name is found, which shows the earlier miss came
    // from where the search looks and not from the name.
    wintest::copy_probe(f.a / L"own_folder_probe.exe");
    const ScopedEnv path(L"PATH", f.a.native());
    EXPECT_EQ(find_program("own_folder_probe"), f.a / L"own_folder_probe.exe");
}

// A relative entry names the current folder, or a folder below it, again.
TEST(ProgramSearch, SkipsRelativePathEntries) {
    SearchFolders f;
    wchar_t old[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, old);
    ASSERT_TRUE(SetCurrentDirectoryW(f.dir.path.c_str()));
    const std::wstring drive = f.a.root_name().native();
    // Each entry reaches 甲 or 乙, and so a tool.exe, when resolved against the current folder. The
    // forms are ".", a bare folder name, ".\\", a "..\\" detour, a drive-relative "C:甲" form and a
    // root-relative form that is 甲's full path without its drive, for example "\\tmp\\x\\甲" from
    // "C:\\tmp\\x\\甲".
    const std::wstring relatives[] = {L".", L"甲", L".\\乙", L"..\\" + f.dir.path.filename().native() + L"\\甲",
                                      drive + L"甲",
                                      f.a.native().substr(drive.size())};
    std::vector<std::string> found;
    for (const std::wstring& entry : relatives) {
        const ScopedEnv path(L"PATH", entry + L";" + f.missing.native());
        // Records which entry matched, for the failure message.
        if (find_program("tool")) found.push_back(platform::path_text(Path(entry)));
    }
    {
        // A skipped relative entry does not end the search: the absolute 乙 after it is still
        // found.
        const ScopedEnv path(L"PATH", L"甲;" + f.b.native());
        EXPECT_EQ(find_program("tool"), f.b / L"tool.exe");
    }
    SetCurrentDirectoryW(old);
    // gtest evaluates the streamed message only on failure, so found.front() is read only when
    // found is not empty.
    EXPECT_TRUE(found.empty()) << "found through " << found.front();
}

TEST(ProgramSearch, TheSystemFolderThenTheWindowsFolderComeBeforeThePath) {
    SearchFolders f;
    // These copies sit in a PATH folder, yet the system and Windows folders must win over them.
    for (const wchar_t* name : {L"cmd.exe", L"notepad.exe", L"regedit.exe"}) wintest::copy_probe(f.a / name);
    const ScopedEnv path(L"PATH", f.a.native());
    const Path system = folder_of(&GetSystemDirectoryW), windows = folder_of(&GetWindowsDirectoryW);
    EXPECT_EQ(find_program("cmd"), system / L"cmd.exe");
    // notepad.exe lies in both system folders; regedit.exe only in the Windows folder.
    EXPECT_EQ(find_program("notepad"), system / L"notepad.exe");
    // regedit.exe is not in the system folder, so finding it in the Windows folder shows that
    // folder is searched second.
    EXPECT_EQ(find_program("regedit"), windows / L"regedit.exe");
}

TEST(ProgramSearch, ABareNameNotFoundIsProgramNotFound) {
    SearchFolders f;
    const ScopedEnv path(L"PATH", f.missing.native());
    const auto run = platform::run_captured("no-such-program-anywhere", {});
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().message, "program not found");
    // With PATH removed entirely, a name that carries an extension still gives the same error
    // message and no other.
    const ScopedEnv no_path(L"PATH", std::nullopt);
    EXPECT_EQ(find_program("npm.cmd").error().message, "program not found");
}

TEST(ProgramSearch, ANameWithAFolderIsTakenAsItIs) {
    const Path relative = Path(L".stelvane") / L"stelvane-launcher.exe";
    // A name that contains a folder separator comes back unchanged and is not searched for,
    // whether it is relative or absolute.
    EXPECT_EQ(find_program(relative), relative);
    EXPECT_EQ(find_program(L"C:\\x\\y"), Path(L"C:\\x\\y"));
}

}  // namespace

namespace {

// The planted library lies beside the probe, as a downloaded DLL would lie beside the wizard.
TEST(LibrarySearch, APreparedProcessLoadsNoLibraryFromItsOwnFolder) {
    // The same probe is run twice. With "plain" it reports loading the library planted beside it;
    // with "prepared" it must report refusing it.
    const Path probe = wintest::probe_child().parent_path() / L"dll_probe.exe";
    const auto plain = platform::run_captured(probe, std::vector<std::string>{"plain"});
    const auto prepared = platform::run_captured(probe, std::vector<std::string>{"prepared"});
    ASSERT_TRUE(plain && prepared);
    EXPECT_EQ(plain->out, "loaded");
    EXPECT_EQ(prepared->out, "refused");
}

}  // namespace
