#pragma once
// Environment changes that undo themselves, so one test's HOME or PATH never leaks into the next.

#include <optional>
#include <string>

namespace test_support {

class ScopedEnv {
public:
    // Sets `name` to `value`, or removes it when `value` is none.
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

void set_env(const std::string& name, const std::optional<std::string>& value);
std::optional<std::string> get_env(const std::string& name);

}  // namespace test_support
