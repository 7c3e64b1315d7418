// The libraries the built program imports, read from its file. The system resolves the import
// table before the program's first instruction, and takes a library that is not on its KnownDLLs
// list from the program's own folder first: the wizard's folder is usually Downloads, where any
// page can drop a file. So every library imported or delay-loaded must be a KnownDLL of Windows 10
// and 11; any other is loaded at run time from the system folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>

#include "pe_imports.hpp"
#include "platform/platform.hpp"

namespace {

using platform::Path;

constexpr std::array<std::string_view, 27> KNOWN_DLLS = {
    "advapi32", "clbcatq", "combase", "comdlg32", "coml2",   "difxapi",  "gdi32",   "gdiplus", "imagehlp",
    "imm32",    "kernel32", "msctf",  "msvcrt",   "normaliz", "nsi",     "ole32",   "oleaut32", "psapi",
    "rpcrt4",   "sechost",  "setupapi", "shcore", "shell32",  "shlwapi", "user32",  "wldap32", "ws2_32"};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool known_dll(const std::string& name) {
    const std::string file = lower(name);
    return file.ends_with(".dll") &&
           std::find(KNOWN_DLLS.begin(), KNOWN_DLLS.end(), file.substr(0, file.size() - 4)) != KNOWN_DLLS.end();
}

wintest::ImportedLibraries imports_of(const Path& program) {
    std::ifstream in(program, std::ios::binary);
    const std::string image(std::istreambuf_iterator<char>(in), {});
    const auto read = wintest::read_imports(image);
    if (!read) ADD_FAILURE() << platform::path_text(program) << ": " << read.error();
    return read ? *read : wintest::ImportedLibraries{};
}

bool imports(const std::vector<std::string>& names, const std::string& library) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) { return lower(name) == library; });
}

TEST(ProgramImports, EveryLibraryTheProgramImportsIsAKnownDll) {
    const auto found = imports_of(platform::own_program_dir() / L"stelvane-setup.exe");
    // The table was read: no Windows program runs without KERNEL32.
    EXPECT_TRUE(imports(found.imported, "kernel32.dll"));
    for (const std::string& name : found.imported) EXPECT_TRUE(known_dll(name)) << name << " is imported";
    for (const std::string& name : found.delay_loaded) EXPECT_TRUE(known_dll(name)) << name << " is delay-loaded";
}

// The reader sees a library that is not on the list, in a program built to import one.
TEST(ProgramImports, TheReaderFindsAStaticImportOfALibraryThatIsNoKnownDll) {
    const auto found = imports_of(platform::own_program_dir().parent_path() / L"static_bcrypt_probe.exe");
    EXPECT_TRUE(imports(found.imported, "bcrypt.dll"));
    EXPECT_FALSE(known_dll("bcrypt.dll"));
    EXPECT_TRUE(known_dll("KERNEL32.dll"));
}

}  // namespace
