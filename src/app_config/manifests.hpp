#pragma once
// The permission manifests of the framework's core plugins and of its shell plugin.

#include "framework/access.hpp"

namespace app_config {

// The eleven manifests, keyed "core", "core:<plugin>" and "shell". Every command c of a manifest
// has exactly two permissions, "allow-<c>" and "deny-<c>" with "_" written as "-"; the "core"
// manifest has no command and a default set that names the other default sets.
framework::PermissionManifests build_permission_manifests();

}  // namespace app_config
