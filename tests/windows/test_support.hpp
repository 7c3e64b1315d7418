#pragma once
// Scratch folders, environment changes and files for the Windows platform tests. Folders are made
// below the user's temporary folder, inside the profile, and carry a Chinese name of their own.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wintest {

using Path = std::filesystem::path;

// A fresh folder, removed with everything in it at the end of the test.
struct ScratchDir {
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    Path path;
};

// Sets (or, with none, removes) a process environment variable, and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const wchar_t* name, std::optional<std::wstring> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::wstring name_;
    std::optional<std::wstring> old_;
};

std::optional<std::wstring> environment(const wchar_t* name);

// The probe child next to the test program.
Path probe_child();
// Copies the probe child to `to`, making the folders on the way.
void copy_probe(const Path& to);
void write_text(const Path& file, std::string_view bytes);

// Starts `application` with exactly `command_line` and gives back what it wrote to standard output.
std::string run_command_line(const Path& application, std::wstring command_line);

// Whether the tests run under Wine rather than Windows.
bool under_wine();

// Splits the probe's "argv" output (each item followed by a NUL) into items.
std::vector<std::string> split_items(std::string_view output);

}  // namespace wintest
