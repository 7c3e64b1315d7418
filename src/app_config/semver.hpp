#pragma once
// Semantic versions (semver 2.0.0): MAJOR.MINOR.PATCH, then an optional "-" pre-release and an
// optional "+" build metadata, each a dot-separated list of [0-9A-Za-z-] identifiers.

#include <expected>
#include <string>
#include <string_view>

#include "framework/app_context.hpp"

namespace app_config {

std::expected<framework::SemanticVersion, std::string> parse_semantic_version(std::string_view text);

}  // namespace app_config
