#pragma once
// Texts spliced into generated C++ sources.

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace codegen {

// A C++ string literal of `text`, byte for byte. Octal escapes, unlike hex ones, cannot swallow
// the character that follows them.
inline std::string cpp_literal(std::string_view text) {
    std::string literal = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f || c == '?') {
            literal += fmt::format("\\{:03o}", c);
        } else {
            literal += static_cast<char>(c);
        }
    }
    return literal + "\"";
}

}  // namespace codegen
