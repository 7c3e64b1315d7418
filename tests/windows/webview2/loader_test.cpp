// The loader the program carries, under Wine: written into the data folder, checked by its digest
// before it is loaded by full path, and replaced when the file there is not the carried copy.
// Wine has no web view runtime, so the loaded loader's answer is the failure the program reports.

#include <gtest/gtest.h>
#include <windows.h>

#include "framework/windows/webview2_loader.hpp"
#include "platform/platform.hpp"
#include "test_support.hpp"

namespace {

using framework::windows::load_webview2_loader;
using framework::windows::loader_path;

// The SDK's loader as the build embedded it, read where the build machine keeps it.
std::string sdk_loader() {
    const auto content = platform::read_file(platform::path_from_text(STELVANE_SDK_LOADER));
    return content ? *content : std::string();
}

std::string file_text(const std::filesystem::path& path) {
    const auto content = platform::read_file(path);
    return content ? *content : std::string("<unreadable>");
}

void expect_loaded(const wintest::ScratchDir& data) {
    const auto create = load_webview2_loader(data.path);
    ASSERT_TRUE(create) << create.error();
    EXPECT_EQ(file_text(loader_path(data.path)), sdk_loader());
    // No runtime here: the loader says so, and does not call the handler.
    EXPECT_EQ((*create)(nullptr, data.path.c_str(), nullptr, nullptr) == S_OK, false);
}

TEST(WebView2Loader, IsWrittenIntoTheDataFolderAndLoadedFromThere) {
    ASSERT_FALSE(sdk_loader().empty());
    const wintest::ScratchDir data;
    expect_loaded(data);
}

TEST(WebView2Loader, AFileThatIsNotTheCarriedCopyIsReplacedBeforeItIsLoaded) {
    const std::string loader = sdk_loader();
    std::string same_size = loader;
    same_size[same_size.size() / 2] ^= 0x01;
    for (const std::string& planted : {same_size, std::string("MZ planted"), std::string()}) {
        const wintest::ScratchDir data;
        wintest::write_text(loader_path(data.path), planted);
        expect_loaded(data);
    }
}

TEST(WebView2Loader, AFileThatCannotBeReplacedIsNeverLoaded) {
    const wintest::ScratchDir data;
    // A folder of the loader's name: no file can take its place.
    std::filesystem::create_directories(loader_path(data.path));
    const auto create = load_webview2_loader(data.path);
    ASSERT_FALSE(create);
    EXPECT_NE(create.error().find("cannot write the web view loader"), std::string::npos) << create.error();
}

}  // namespace
