#pragma once
// The application's registry of shared state, keyed by type. A type is registered once; a second
// registration of the same type is a fatal error naming the type.

#include <any>
#include <map>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace framework {

class StateRegistry {
public:
    template <class T>
    void manage(T value) {
        insert(std::type_index(typeid(T)), std::any(std::move(value)));
    }

    // The registered value of type T, or nullptr when none is registered.
    template <class T>
    const T* get() const {
        auto it = entries_.find(std::type_index(typeid(T)));
        return it == entries_.end() ? nullptr : std::any_cast<T>(&it->second);
    }

private:
    void insert(std::type_index type, std::any value);
    std::map<std::type_index, std::any> entries_;
};

// The demangled name of a type, for fatal-error texts.
std::string type_name(const std::type_info& type);

}  // namespace framework
