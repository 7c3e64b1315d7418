#pragma once
// The wizard's compiled-in settings. The whole configuration is compiled in; nothing is read from
// a file or from the environment.

#include <string_view>

namespace settings {

inline constexpr std::string_view NODE_DOWNLOAD_BASE_URL = "https://nodejs.org";
inline constexpr std::string_view NPM_MIRROR_URL = "https://registry.npmmirror.com";
inline constexpr std::string_view MODEL_API_BASE_URL = "https://api.deepseek.com";
inline constexpr std::string_view MODEL_CONSOLE_URL = "https://platform.deepseek.com";
// Reaches the command interpreter as one plain argument: no blanks, quotes or & | ^ < > %.
inline constexpr std::string_view LAUNCH_PAGE_URL = "https://trevanholme.com/stelvane";

}  // namespace settings
