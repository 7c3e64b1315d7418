// The loader the program carries, under Wine: written into the data folder under a name of its
// own content, checked by its digest before it is loaded by full path, replaced when the file
// there is not the carried copy, and shared with other programs that write or hold files there at
// the same time (other processes, started from loader_child.exe). Wine has no web view runtime,
// so the loaded loader's answer is the failure the program reports.

#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <thread>

#include "framework/windows/webview2_loader.hpp"
#include "platform/platform.hpp"
#include "test_support.hpp"

namespace {

using framework::windows::load_webview2_loader;
using platform::Path;

constexpr DWORD WAIT_LIMIT = 60000;

// The SDK's loader as the build embedded it, read where the build machine keeps it.
std::string sdk_loader() {
    const auto content = platform::read_file(platform::path_from_text(STELVANE_SDK_LOADER));
    return content ? *content : std::string();
}

std::string file_text(const Path& path) {
    const auto content = platform::read_file(path);
    return content ? *content : std::string("<unreadable>");
}

Path carried_file(const Path& folder) {
    const auto path = framework::windows::loader_path(folder);
    if (!path) ADD_FAILURE() << path.error();
    return path ? *path : Path();
}

// The SDK's loader with another PE checksum: a loader of another build, loadable and of another
// content, as an older wizard or one made with another SDK version carries.
std::string foreign_loader() {
    std::string loader = sdk_loader();
    const std::size_t pe = static_cast<std::uint8_t>(loader[0x3C]) | static_cast<std::uint8_t>(loader[0x3D]) << 8;
    loader[pe + 4 + 20 + 64] ^= 0x5A;
    return loader;
}

void expect_loaded(const Path& folder) {
    const auto create = load_webview2_loader(folder);
    ASSERT_TRUE(create) << create.error();
    EXPECT_EQ(file_text(carried_file(folder)), sdk_loader());
    // No runtime here: the loader says so, and does not call the handler.
    EXPECT_NE((*create)(nullptr, folder.c_str(), nullptr, nullptr), S_OK);
}

Path child() { return platform::own_program_dir() / L"loader_child.exe"; }

std::wstring unique_name(const wchar_t* what) {
    static int next = 0;
    return L"Local\\stelvane-loader-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + what + L"-" +
           std::to_wstring(++next);
}

// Another program that holds `files` (see loader_child.cpp) from its start until the end of the
// test.
class OtherProgram {
public:
    OtherProgram(std::wstring_view mode, const std::vector<Path>& files) {
        const std::wstring ready_name = unique_name(L"ready");
        const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, ready_name.c_str());
        std::wstring command = L"\"" + child().native() + L"\" " + std::wstring(mode) + L" " + ready_name;
        for (const Path& file : files) command += L" \"" + file.native() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (CreateProcessW(child().c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &process_)) {
            const HANDLE either[] = {ready, process_.hProcess};
            holding_ = WaitForMultipleObjects(2, either, FALSE, WAIT_LIMIT) == WAIT_OBJECT_0;
        }
        CloseHandle(ready);
    }
    ~OtherProgram() {
        if (!process_.hProcess) return;
        TerminateProcess(process_.hProcess, 0);
        WaitForSingleObject(process_.hProcess, WAIT_LIMIT);
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    bool holding() const { return holding_; }

private:
    PROCESS_INFORMATION process_{};
    bool holding_ = false;
};

TEST(WebView2Loader, IsWrittenIntoTheDataFolderUnderANameOfItsContentAndLoadedFromThere) {
    const std::string loader = sdk_loader();
    ASSERT_FALSE(loader.empty());
    const auto digest = platform::sha256(std::as_bytes(std::span(loader)));
    ASSERT_TRUE(digest);
    std::string hex;
    for (std::size_t i = 0; i < 8; ++i) {
        hex += "0123456789abcdef"[(*digest)[i] >> 4];
        hex += "0123456789abcdef"[(*digest)[i] & 15];
    }
    const wintest::ScratchDir data;
    EXPECT_EQ(carried_file(data.path), data.path / platform::path_from_text("WebView2Loader-" + hex + ".dll"));
    expect_loaded(data.path);
    const auto entries = platform::list_folder(data.path);
    ASSERT_TRUE(entries);
    EXPECT_EQ(*entries, std::vector<Path>{carried_file(data.path)}) << "nothing else is left in the folder";
}

TEST(WebView2Loader, AFileThatIsNotTheCarriedCopyIsReplacedBeforeItIsLoaded) {
    const std::string loader = sdk_loader();
    std::string same_size = loader;
    same_size[same_size.size() / 2] ^= 0x01;
    for (const std::string& planted : {same_size, foreign_loader(), std::string("MZ planted"), std::string()}) {
        const wintest::ScratchDir data;
        wintest::write_text(carried_file(data.path), planted);
        expect_loaded(data.path);
    }
}

TEST(WebView2Loader, AFileThatCannotBeReplacedIsNeverLoaded) {
    const wintest::ScratchDir data;
    // A folder of the loader's name: no file can take its place.
    std::filesystem::create_directories(carried_file(data.path));
    const auto create = load_webview2_loader(data.path);
    ASSERT_FALSE(create);
    EXPECT_NE(create.error().find("cannot write the web view loader"), std::string::npos) << create.error();
}

// What other programs hold in the data folder while the program starts: its own loader loaded by
// another copy of it or opened by another program, and other builds' loaders loaded.
TEST(WebView2Loader, FilesHeldByOtherProgramsAreSharedOrNamedAsInUse) {
    struct Case {
        const wchar_t* mode;
        bool foreign;  // the other program holds other builds' loaders instead of the carried one
        const char* error;  // none: the carried loader is loaded
    };
    const Case cases[] = {
        {L"load", false, nullptr},
        {L"hold-shared", false, nullptr},
        {L"load", true, nullptr},
        {L"hold-exclusive", false, "is in use by another program: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << platform::path_text(c.mode) << (c.foreign ? " foreign" : ""));
        const wintest::ScratchDir data;
        std::vector<Path> held;
        if (c.foreign) {
            // The name every build used before, and the name another build's loader has now.
            held = {data.path / L"WebView2Loader.dll", data.path / L"WebView2Loader-0123456789abcdef.dll"};
            for (const Path& file : held) wintest::write_text(file, foreign_loader());
        } else {
            wintest::write_text(carried_file(data.path), sdk_loader());
            held = {carried_file(data.path)};
        }
        const OtherProgram other(c.mode, held);
        ASSERT_TRUE(other.holding());
        const auto create = load_webview2_loader(data.path);
        if (!c.error) {
            ASSERT_TRUE(create) << create.error();
            EXPECT_EQ(file_text(carried_file(data.path)), sdk_loader());
            // Other builds' files are theirs: left as they are.
            if (c.foreign) {
                for (const Path& file : held) EXPECT_EQ(file_text(file), foreign_loader());
            }
        } else {
            ASSERT_FALSE(create);
            EXPECT_NE(create.error().find(c.error), std::string::npos) << create.error();
            EXPECT_NE(create.error().find(platform::path_text(carried_file(data.path))), std::string::npos);
        }
    }
}

// Two copies of the program started at once on a fresh profile both find the folder without the
// loader, both write it, and both must load it.
TEST(WebView2Loader, TwoProgramsLoadingItAtOnceIntoAFreshFolderBothLoadIt) {
    constexpr int ROUNDS = 12;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(round);
        const wintest::ScratchDir data;
        const std::wstring ready_name = unique_name(L"ready"), start_name = unique_name(L"start");
        const HANDLE ready = CreateSemaphoreW(nullptr, 0, 2, ready_name.c_str());
        const HANDLE start = CreateEventW(nullptr, TRUE, FALSE, start_name.c_str());
        ASSERT_TRUE(ready && start);
        const std::vector<std::string> args{"race", platform::path_text(ready_name), platform::path_text(start_name),
                                            platform::path_text(data.path)};
        std::array<std::expected<platform::RunOutput, platform::Error>, 2> runs{
            std::unexpected(platform::Error{"not run"}), std::unexpected(platform::Error{"not run"})};
        std::array<std::thread, 2> programs;
        for (std::size_t i = 0; i < programs.size(); ++i) {
            programs[i] = std::thread([&, i] { runs[i] = platform::run_captured(child(), args); });
        }
        // Both are started and wait at the gate before either goes on.
        const bool both_ready = WaitForSingleObject(ready, WAIT_LIMIT) == WAIT_OBJECT_0 &&
                                WaitForSingleObject(ready, WAIT_LIMIT) == WAIT_OBJECT_0;
        SetEvent(start);
        for (std::thread& program : programs) program.join();
        CloseHandle(ready);
        CloseHandle(start);
        ASSERT_TRUE(both_ready);
        for (const auto& run : runs) {
            ASSERT_TRUE(run) << run.error().message;
            EXPECT_EQ(run->out, "loaded");
        }
        EXPECT_EQ(file_text(carried_file(data.path)), sdk_loader());
    }
}

}  // namespace
