/*
 * TempDir makes a unique folder with mkdtemp and removes it when destroyed. TempHome owns one
 * TempDir holding the home and a scratch folder, points HOME at the home and unsets the two XDG
 * variables for its lifetime. write_text and read_text report errors as non-fatal test failures
 * and return normally.
 */
#include "support/temp_home.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test_support {

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "stelvane-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests make folders read-only on purpose; give the owner access back so removal works.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

// root_ is declared before home_, so the temporary folder exists by the time home_ is built from
// it.
TempHome::TempHome(const std::string& name)
    : home_(root_.path() / name),
      home_env_("HOME", home_.string()),
      config_env_("XDG_CONFIG_HOME", std::nullopt),
      desktop_env_("XDG_DESKTOP_DIR", std::nullopt) {
    fs::create_directories(home_);
    fs::create_directories(scratch());
}

void write_text(const fs::path& path, const std::string& bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    // The stream is checked after close, so a failure while flushing also counts.
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace test_support
