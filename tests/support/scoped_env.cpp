/*
 * ScopedEnv records the variable's earlier value, or that it was unset, before setting it. Its
 * destructor restores exactly that, so an unset variable ends up unset again, not empty.
 */
#include "support/scoped_env.hpp"

#include <cstdlib>

namespace test_support {

void set_env(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

std::optional<std::string> get_env(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value)
    : name_(std::move(name)), saved_(get_env(name_)) {
    set_env(name_, value);
}

ScopedEnv::~ScopedEnv() { set_env(name_, saved_); }

}  // namespace test_support
