#pragma once
// Build-time resolution of capabilities against the permission manifests.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "framework/access.hpp"

namespace resolve {

// A capability file: a JSON object with "identifier" and "permissions", and optionally "windows",
// "webviews", "local" (default true) and "remote_urls". Unknown members are errors, so that a
// misspelt member cannot silently grant less or more than meant.
std::expected<framework::Capability, std::string> parse_capability(std::string_view json_text);

// Every permission a capability names, in qualified form "<manifest key>:<identifier>", is looked
// up in its manifest (sets expanded, members of a set unqualified unless they say otherwise).
// Each allowed or denied command c of the manifest for plugin p gives the capability's grant
// under "plugin:p|c". An unknown manifest, permission or set is an error.
std::expected<framework::ResolvedAuthority, std::string> resolve_capabilities(
    std::span<const framework::Capability> capabilities,
    const framework::PermissionManifests& manifests);

// The C++ source defining app_config::resolved_authority(), which rebuilds `authority` by
// straight-line code.
std::string generate_source(const framework::ResolvedAuthority& authority);

}  // namespace resolve
