#include "installer/powershell_literal.hpp"

namespace installer {

namespace {

// Byte length of the single quote character at the start of `s`, or 0.
std::size_t single_quote_length(std::string_view s) {
    if (s.starts_with('\'')) return 1;
    // U+2018..U+201B are E2 80 98..9B in UTF-8.
    if (s.size() >= 3 && s[0] == '\xE2' && s[1] == '\x80' && s[2] >= '\x98' && s[2] <= '\x9B') return 3;
    return 0;
}

}  // namespace

std::string powershell_literal(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 2);
    out.push_back('\'');
    while (!utf8.empty()) {
        std::size_t quote = single_quote_length(utf8);
        if (quote > 0) {
            out.append(utf8.substr(0, quote));
            out.append(utf8.substr(0, quote));
            utf8.remove_prefix(quote);
        } else {
            out.push_back(utf8.front());
            utf8.remove_prefix(1);
        }
    }
    out.push_back('\'');
    return out;
}

}  // namespace installer
