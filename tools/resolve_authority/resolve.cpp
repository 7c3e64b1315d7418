/*
 * Expands each capability's permission names through the permission manifests into one
 * ResolvedAuthority of allowed and denied command grants. resolve_capabilities builds a fresh
 * Resolver for each capability, but every Resolver writes into the same authority, so grants from
 * all capabilities accumulate. grant_permission recurses through permission sets down to plain
 * permissions. Each command of a plain permission is added under "plugin:<plugin>|<command>" with
 * a grant carrying the capability's windows, webviews, local flag and remote URLs. The first error
 * aborts the whole resolution.
 */
#include "resolve.hpp"

#include <algorithm>
#include <set>

namespace resolve {

namespace {

struct Resolver {
    const framework::PermissionManifests& manifests;
    const framework::Capability& capability;
    framework::ResolvedAuthority& authority;
    // visited belongs to one Resolver, so a permission named by two capabilities is still granted
    // once for each of them.
    std::set<std::string> visited;  // qualified identifiers already granted, against set cycles

    framework::CommandGrant grant() const {
        return {.windows = capability.windows,
                .webviews = capability.webviews,
                .local_origin = capability.local,
                .remote_urls = capability.remote_urls};
    }

    // map[command] creates an empty list for a new command. An equal grant reached through a
    // second path is not added again.
    void add(framework::GrantMap& map, const std::string& command) const {
        std::vector<framework::CommandGrant>& grants = map[command];
        framework::CommandGrant entry = grant();
        if (std::ranges::find(grants, entry) == grants.end()) grants.push_back(std::move(entry));
    }

    std::expected<void, std::string> grant_permission(const std::string& qualified) {
        // The name is marked before it is looked up, so a set that contains itself, directly or
        // through other sets, ends here with success.
        if (!visited.insert(qualified).second) return {};
        // The split is at the last colon, so "core:window:default" gives key "core:window" and
        // identifier "default".
        const std::size_t colon = qualified.rfind(':');
        if (colon == std::string::npos) {
            return std::unexpected("permission " + qualified + " is not qualified by a manifest");
        }
        const std::string key = qualified.substr(0, colon);
        const std::string identifier = qualified.substr(colon + 1);
        auto manifest = manifests.find(key);
        if (manifest == manifests.end()) return std::unexpected("no manifest " + key);

        const framework::PermissionSet* set = nullptr;
        // The default set is tried before the named sets, so it wins if a named set has the same
        // identifier.
        if (manifest->second.default_set && identifier == manifest->second.default_set->identifier) {
            set = &*manifest->second.default_set;
        } else if (auto named = manifest->second.permission_sets.find(identifier);
                   named != manifest->second.permission_sets.end()) {
            set = &named->second;
        }
        if (set) {
            for (const std::string& member : set->permissions) {
                // An unqualified member takes this manifest's key: "allow-close" inside
                // "core:window" becomes "core:window:allow-close". A member that already contains
                // a colon is used as written.
                const std::string qualified_member =
                    member.find(':') == std::string::npos ? key + ":" + member : member;
                if (auto granted = grant_permission(qualified_member); !granted) return granted;
            }
            return {};
        }

        // This is reached only when the identifier names no set in this manifest.
        auto permission = manifest->second.permissions.find(identifier);
        if (permission == manifest->second.permissions.end()) {
            return std::unexpected("no permission " + identifier + " in manifest " + key);
        }
        // Key "core:window" with command "close" gives "plugin:window|close", and key "fs" gives
        // "plugin:fs|close".
        const std::string plugin = key.starts_with("core:") ? key.substr(5) : key;
        for (const std::string& command : permission->second.commands_allowed) {
            add(authority.allowed, "plugin:" + plugin + "|" + command);
        }
        for (const std::string& command : permission->second.commands_denied) {
            add(authority.denied, "plugin:" + plugin + "|" + command);
        }
        return {};
    }
};

}  // namespace

std::expected<framework::ResolvedAuthority, std::string> resolve_capabilities(
    std::span<const framework::Capability> capabilities,
    const framework::PermissionManifests& manifests) {
    framework::ResolvedAuthority authority;
    for (const framework::Capability& capability : capabilities) {
        Resolver resolver{manifests, capability, authority, {}};
        for (const std::string& permission : capability.permissions) {
            // The capability's identifier is put in front of the nested error to show which file
            // caused it.
            if (auto granted = resolver.grant_permission(permission); !granted) {
                return std::unexpected(capability.identifier + ": " + granted.error());
            }
        }
    }
    return authority;
}

}  // namespace resolve
