// The Windows program's resources, read back from the built file with the system's own resource
// and version functions, and the program's start without its window backend.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/platform.hpp"
#include "platform/windows/wide_text.hpp"

namespace {

using platform::Path;

// Always the program file in the running test's own folder.
Path program() { return platform::own_program_dir() / L"stelvane-setup.exe"; }

// Reads the whole file as bytes. A file that cannot be opened gives an empty string.
std::string file_bytes(const Path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Assembles `width` bytes as a little-endian number. For example, bytes 0x0A 0x00 with width 2
// give 10. The caller must keep at + width within the bytes.
std::uint32_t little(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
    }
    return value;
}

// Loads the program as a data file only, so none of its code runs and its imports are not
// resolved. The handle is null when loading fails, which each test checks.
struct Module {
    Module() : handle(LoadLibraryExW(program().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~Module() {
        if (handle) FreeLibrary(handle);
    }
    std::string resource(LPCWSTR name, LPCWSTR type) const {
        HRSRC found = FindResourceW(handle, name, type);
        if (!found) return {};
        const HGLOBAL loaded = LoadResource(handle, found);
        // The text copies the resource's bytes, which stay valid only while the module is loaded.
        // A resource that is not found gives an empty string.
        return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(handle, found));
    }
    HMODULE handle;
};

TEST(ProgramResources, IconGroup32512HoldsTheTenImagesOfTheIconFile) {
    const Module module;
    ASSERT_TRUE(module.handle) << platform::last_os_error().message;
    const std::string group = module.resource(MAKEINTRESOURCEW(32512), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    const std::string icon = file_bytes(platform::own_program_dir() / L"icon.ico");
    ASSERT_GE(group.size(), 6u);
    // Offset 4 of both the group header and the .ico header holds the image count.
    ASSERT_EQ(little(group, 4, 2), 10u);
    ASSERT_EQ(little(icon, 4, 2), 10u);
    const unsigned sizes[] = {16, 24, 32, 48, 64, 72, 80, 96, 128, 256};
    for (std::size_t i = 0; i < 10; ++i) {
        // Group entries are 14 bytes and .ico entries are 16, both after a 6-byte header. For
        // example, i = 2 gives offset 34 in the group and offset 38 in the file.
        const std::size_t entry = 6 + 14 * i, file_entry = 6 + 16 * i;
        // Width, height, colours, reserved, planes, bit count and size match the file's entry.
        EXPECT_EQ(group.substr(entry, 12), icon.substr(file_entry, 12)) << i;
        const unsigned width = static_cast<std::uint8_t>(group[entry]);
        // A stored width of 0 stands for 256 pixels.
        EXPECT_EQ(width == 0 ? 256u : width, sizes[i]);
        // The last two bytes of a group entry give the resource ID of its RT_ICON image.
        const auto id = static_cast<WORD>(little(group, entry + 12, 2));
        const std::string image = module.resource(MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));  // RT_ICON
        // In the .ico entry, offset 8 holds the image's size and offset 12 holds its file offset,
        // so each RT_ICON resource must equal that exact slice of the file.
        EXPECT_EQ(image, icon.substr(little(icon, file_entry + 12, 4), little(icon, file_entry + 8, 4))) << i;
        if (sizes[i] == 256) {
            EXPECT_TRUE(image.starts_with("\x89PNG")) << "the 256 pixel image is PNG";
        } else {
            // 40 is the size of a BITMAPINFOHEADER, and offset 14 within it holds the bit count.
            EXPECT_EQ(little(image, 0, 4), 40u) << "a bitmap header";
            EXPECT_EQ(little(image, 14, 2), 32u) << "32 bits per pixel";
        }
    }
}

std::wstring version_text(const std::vector<char>& block, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\000004B0\\") + name;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || length == 0) return L"<none>";
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

TEST(ProgramResources, VersionBlock) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program().c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(program().c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // The high word is the major version and the low word the minor, so 0x00010000 followed by 0
    // reads as 1.0.0.0.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    WORD* translation = nullptr;
    // One translation pair takes two WORDs, that is 4 bytes.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0000) << "language neutral";
    EXPECT_EQ(translation[1], 1200) << "the Unicode code page";
    EXPECT_EQ(version_text(block, L"CompanyName"), L"trevanholme");
    EXPECT_EQ(version_text(block, L"FileDescription"), L"TrevanholmeStelvane管理器·安装");
    EXPECT_EQ(version_text(block, L"ProductName"), L"TrevanholmeStelvane管理器·安装");
    EXPECT_EQ(version_text(block, L"FileVersion"), L"1.0.0");
    EXPECT_EQ(version_text(block, L"ProductVersion"), L"1.0.0");
}

// The manifest is read as manifest resource 1.
TEST(ProgramResources, ManifestNamesTheCommonControlsVersion6) {
    const Module module;
    ASSERT_TRUE(module.handle);
    const std::string manifest = module.resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\""), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos);
    EXPECT_NE(manifest.find("processorArchitecture=\"*\""), std::string::npos);
    EXPECT_NE(manifest.find("language=\"*\""), std::string::npos);
}

TEST(ProgramResources, ManifestDeclaresPerMonitorDpiAwarenessAndWindows10And11) {
    const Module module;
    ASSERT_TRUE(module.handle);
    const std::string manifest = module.resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    EXPECT_NE(manifest.find(">PerMonitorV2</dpiAwareness>"), std::string::npos) << manifest;
    // The exact supportedOS element is matched as text, so a change in spacing or quoting also
    // fails it.
    EXPECT_NE(manifest.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"), std::string::npos)
        << manifest;
}

TEST(Program, IsAConsoleProgramThatEndsSayingTheWebViewRuntimeIsMissing) {
    const std::string image = file_bytes(program());
    // Offset 0x3C holds the file offset of the PE signature.
    const std::uint32_t pe = little(image, 0x3C, 4);
    ASSERT_EQ(image.substr(pe, 4), std::string("PE\0\0", 4));
    // 68 is the offset of Subsystem within the optional header, after the 4-byte signature and the
    // 20-byte file header.
    constexpr std::size_t SUBSYSTEM_OFFSET = 4 + 20 + 68;  // signature, file header, optional header field
    EXPECT_EQ(little(image, pe + SUBSYSTEM_OFFSET, 2), static_cast<std::uint32_t>(IMAGE_SUBSYSTEM_WINDOWS_CUI));
    // The program runs with no arguments, and its standard error is captured to check the message.
    const auto run = platform::run_captured(program(), {});
    ASSERT_TRUE(run) << run.error().message;
    // The message may come from either of two start paths, so either wording is accepted.
    EXPECT_EQ(run->exit_status, 101);
    // Built without the web view, or with it and no runtime installed, as under Wine.
    EXPECT_TRUE(run->err.find("启动安装器失败: The web view runtime is missing") != std::string::npos ||
                run->err.find("启动安装器失败: the WebView2 runtime is not installed") != std::string::npos)
        << run->err;
}

}  // namespace
