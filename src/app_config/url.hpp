#pragma once
// Absolute URLs, parsed into their parts.

#include <expected>
#include <string>
#include <string_view>

#include "framework/app_context.hpp"

namespace app_config {

// An absolute URL (RFC 3986) with a scheme. A URL with an authority but no path gets the path "/".
std::expected<framework::Url, std::string> parse_url(std::string_view text);

}  // namespace app_config
