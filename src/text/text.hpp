#pragma once
// UTF-8 helpers shared by the platform layer and the steps.

#include <string>
#include <string_view>
#include <vector>

namespace text {

bool is_valid_utf8(std::string_view bytes);
// The bytes as UTF-8, each maximal invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// `utf8` without the Unicode White_Space characters at both ends.
std::string_view trim_white_space(std::string_view utf8);
// The pieces of `text` between the separators, in order: an empty text is one empty piece, and two
// separators in a row enclose an empty piece. The pieces view `text`.
std::vector<std::string_view> split(std::string_view text, char separator);

}  // namespace text
