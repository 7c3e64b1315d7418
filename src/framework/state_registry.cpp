/*
 * Holds the registry's insertion and the type naming used in its fatal errors.
 */
#include "framework/state_registry.hpp"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

#include "framework/fatal.hpp"

namespace framework {

std::string type_name(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    // A nonzero status or null result falls back to the mangled name; free releases the
    // demangler's buffer.
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

void StateRegistry::insert(std::type_index type, std::any value) {
    if (entries_.contains(type)) {
        // For manage<T> the any holds a T, so value.type() names T.
        fatal_error("state for type '" + type_name(value.type()) + "' is already being managed");
    }
    entries_.emplace(type, std::move(value));
}

}  // namespace framework
