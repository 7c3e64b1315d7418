#pragma once
// Values spliced into PowerShell command texts. A single-quoted literal is the one PowerShell
// form in which nothing is run or expanded, so paths from the user's profile go in only that way.

#include <string>
#include <string_view>

namespace installer {

// `utf8` between two apostrophes, with every character PowerShell reads as a single quote
// (U+0027, U+2018, U+2019, U+201A, U+201B) written twice.
std::string powershell_literal(std::string_view utf8);

}  // namespace installer
