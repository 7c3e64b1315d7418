#pragma once
// A temporary home folder per test: HOME points into a fresh folder under the system's temporary
// folder, which is removed with everything in it when the test ends. The real home is never used.

#include <filesystem>
#include <string>

#include "support/scoped_env.hpp"

namespace test_support {

namespace fs = std::filesystem;

// A fresh, empty folder, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

class TempHome {
public:
    // The home folder is `name` inside a fresh temporary folder, so a test can give it a name
    // with quotes, blanks or CJK characters.
    explicit TempHome(const std::string& name = "home");
    const fs::path& path() const { return home_; }
    // A scratch folder beside the home, for fixtures and tool state.
    fs::path scratch() const { return root_.path() / "scratch"; }

private:
    TempDir root_;
    fs::path home_;
    ScopedEnv home_env_;
    ScopedEnv config_env_;
    ScopedEnv desktop_env_;
};

// Writes `bytes` to `path`, creating the folders above it; fails the test on error.
void write_text(const fs::path& path, const std::string& bytes);
// The whole file; fails the test when it cannot be read.
std::string read_text(const fs::path& path);

}  // namespace test_support
