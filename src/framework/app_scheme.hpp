#pragma once
// The custom scheme that serves the program's own pages, and how addresses map onto it.

#include <string>
#include <string_view>

#include "framework/app_context.hpp"

namespace framework {

inline constexpr std::string_view APP_SCHEME = "app";
inline constexpr std::string_view APP_ORIGIN = "app://localhost";

// Whether a page address belongs to the program's own pages (app://localhost/...).
bool is_own_page(std::string_view page_address);

// The asset provider's request path for the URL path of an app:// request: one leading "/";
// "" and "/" both mean "/index.html".
std::string request_path(std::string_view url_path);

// The address a window loads first: an app page becomes app://localhost/<path>, an external
// address stays as it is.
std::string window_address(const WindowUrl& url);

// The content type of an answer: the content's leading bytes where they are recognised (an HTML
// document, the PNG signature), otherwise the path's extension.
std::string_view mime_type(std::string_view request_path, std::string_view content);

}  // namespace framework
