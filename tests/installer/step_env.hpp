#pragma once
// A temporary home with the simulated Windows tools alone on PATH, for one step test.

#include <filesystem>
#include <string>
#include <vector>

#include "support/fake_tools.hpp"
#include "support/temp_home.hpp"

namespace installer_tests {

namespace fs = std::filesystem;

struct StepEnv {
    explicit StepEnv(const std::vector<std::string>& tool_names = test_support::FakeTools::all_tool_names(),
                     const std::string& home_name = "home")
        : home(home_name), tools(home.scratch() / "tools", tool_names) {}

    fs::path private_dir() const { return home.path() / ".stelvane-node"; }

    std::vector<std::string> actions() const {
        std::vector<std::string> names;
        for (const auto& call : tools.calls()) names.push_back(call.action);
        return names;
    }

    test_support::TempHome home;
    test_support::FakeTools tools;
};

}  // namespace installer_tests
