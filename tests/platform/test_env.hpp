#pragma once
// Scratch folders and environment changes that undo themselves come from the shared test helpers;
// this adds copying a program into place.

#include <filesystem>

#include "support/scoped_env.hpp"
#include "support/temp_home.hpp"

using test_support::ScopedEnv;

inline void copy_program(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}
