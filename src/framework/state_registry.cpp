#include "framework/state_registry.hpp"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace framework {

std::string type_name(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

void StateRegistry::insert(std::type_index type, std::any value) {
    if (entries_.contains(type)) {
        std::fprintf(stderr, "fatal error: state for type '%s' is already being managed\n",
                     type_name(value.type()).c_str());
        std::exit(101);
    }
    entries_.emplace(type, std::move(value));
}

}  // namespace framework
