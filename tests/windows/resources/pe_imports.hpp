#pragma once
// The names of the libraries a Windows x64 program imports, read from its file's import and
// delay-import directories as the system's loader reads them. Every offset is checked against the
// file, so a file that cannot be read so is an error, never an empty list.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace wintest {

struct ImportedLibraries {
    std::vector<std::string> imported;      // resolved before the program's first instruction
    std::vector<std::string> delay_loaded;  // loaded by the program's own code on first use
};

std::expected<ImportedLibraries, std::string> read_imports(std::string_view image);

}  // namespace wintest
