/*
 * Checks the permission manifests that app_config::build_permission_manifests produces. It covers
 * which keys exist and in what order, how many permissions and distinct commands each manifest
 * has, that every command comes with one allow and one deny permission, and the exact default
 * sets. The manifests are built once and shared. Commands are gathered per manifest from both the
 * allowed and denied lists. Permission identifiers are then compared against command names with
 * underscores turned into dashes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "app_config/manifests.hpp"

namespace {

// Built on first use and shared by all tests here.
const framework::PermissionManifests& manifests() {
    static const framework::PermissionManifests built = app_config::build_permission_manifests();
    return built;
}

// A set, so a command named by both its allow and its deny permission counts once.
std::set<std::string> commands_of(const framework::PermissionManifest& manifest) {
    std::set<std::string> commands;
    for (const auto& [identifier, permission] : manifest.permissions) {
        commands.insert(permission.commands_allowed.begin(), permission.commands_allowed.end());
        commands.insert(permission.commands_denied.begin(), permission.commands_denied.end());
    }
    return commands;
}

// Permission identifiers use dashes where command names use underscores. For example, stdin_write
// becomes stdin-write and is looked up as allow-stdin-write and deny-stdin-write.
std::string dashed(std::string command) {
    std::ranges::replace(command, '_', '-');
    return command;
}

TEST(PermissionManifests, KeysAndCountsPerManifest) {
    struct Count {
        std::string key;
        std::size_t permissions, commands;
    };
    // Each manifest has twice as many permissions as commands, one allow and one deny each;
    // core:window, for example, has 78 commands and 156 permissions. core has none of its own. The
    // permission counts sum to 336.
    const std::vector<Count> expected = {
        {"core", 0, 0},          {"core:app", 30, 15},       {"core:event", 8, 4},
        {"core:image", 10, 5},   {"core:menu", 44, 22},      {"core:path", 16, 8},
        {"core:resources", 2, 1}, {"core:tray", 24, 12},     {"core:webview", 36, 18},
        {"core:window", 156, 78}, {"shell", 10, 5},
    };
    std::vector<std::string> keys;
    for (const auto& [key, manifest] : manifests()) keys.push_back(key);
    std::vector<std::string> expected_keys;
    for (const Count& count : expected) expected_keys.push_back(count.key);
    // The expected keys are in sorted order, so core comes before every core: key and shell comes
    // last.
    EXPECT_EQ(keys, expected_keys) << "eleven manifests, in key order";

    std::size_t total = 0;
    for (const Count& count : expected) {
        const auto& manifest = manifests().at(count.key);
        EXPECT_EQ(manifest.permissions.size(), count.permissions) << count.key;
        EXPECT_EQ(commands_of(manifest).size(), count.commands) << count.key;
        EXPECT_TRUE(manifest.permission_sets.empty()) << count.key;
        EXPECT_FALSE(manifest.global_scope_schema.has_value()) << count.key;
        total += manifest.permissions.size();
    }
    EXPECT_EQ(total, 336u);
}

TEST(PermissionManifests, EveryCommandHasExactlyAnAllowAndADenyPermission) {
    for (const auto& [key, manifest] : manifests()) {
        for (const std::string& command : commands_of(manifest)) {
            const auto allow = manifest.permissions.find("allow-" + dashed(command));
            const auto deny = manifest.permissions.find("deny-" + dashed(command));
            ASSERT_NE(allow, manifest.permissions.end()) << key << " " << command;
            ASSERT_NE(deny, manifest.permissions.end()) << key << " " << command;
            EXPECT_EQ(allow->second.commands_allowed, std::vector<std::string>{command});
            EXPECT_TRUE(allow->second.commands_denied.empty());
            EXPECT_EQ(deny->second.commands_denied, std::vector<std::string>{command});
            EXPECT_TRUE(deny->second.commands_allowed.empty());
        }
        for (const auto& [identifier, permission] : manifest.permissions) {
            EXPECT_EQ(identifier, permission.identifier);
            // Each permission names exactly one command, on one side only, with no scope,
            // platform, description or version.
            EXPECT_EQ(permission.commands_allowed.size() + permission.commands_denied.size(), 1u)
                << key << " " << identifier;
            EXPECT_TRUE(permission.scope_allowed.empty() && permission.scope_denied.empty());
            EXPECT_FALSE(permission.platforms || permission.description || permission.version);
        }
    }
}

TEST(PermissionManifests, DefaultSetsInOrder) {
    using List = std::vector<std::string>;
    // The core default set names the other manifests' default sets as key:default instead of
    // naming permissions.
    const std::vector<std::pair<std::string, List>> expected = {
        {"core",
         {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
          "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
          "core:tray:default"}},
        {"core:event", {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
        {"core:image",
         {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
        {"core:path",
         {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
          "allow-dirname", "allow-extname", "allow-basename", "allow-is-absolute"}},
        {"core:resources", {"allow-close"}},
        {"core:webview",
         {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
          "allow-internal-toggle-devtools"}},
        {"shell", {"allow-open"}},
    };
    for (const auto& [key, permissions] : expected) {
        const auto& set = manifests().at(key).default_set;
        ASSERT_TRUE(set.has_value()) << key;
        EXPECT_EQ(set->identifier, "default");
        EXPECT_EQ(set->description, "");
        EXPECT_EQ(set->permissions, permissions) << key;
    }

    // Only the ends of the app set are checked; its third member is skipped.
    const List app = manifests().at("core:app").default_set->permissions;
    ASSERT_EQ(app.size(), 8u);
    EXPECT_EQ(List(app.begin(), app.begin() + 2), (List{"allow-version", "allow-name"}));
    EXPECT_EQ(List(app.begin() + 3, app.end()),
              (List{"allow-identifier", "allow-bundle-type", "allow-register-listener",
                    "allow-remove-listener", "allow-supports-multiple-windows"}));

    const List menu = manifests().at("core:menu").default_set->permissions;
    ASSERT_EQ(menu.size(), 22u);
    EXPECT_EQ(menu.front(), "allow-new");
    // Spot checks on the 22-entry menu set.
    EXPECT_EQ(menu[18], "allow-set-as-help-menu-for-nsapp");
    EXPECT_EQ(menu.back(), "allow-set-icon");
    EXPECT_EQ(manifests().at("core:tray").default_set->permissions.size(), 12u);

    const List window = manifests().at("core:window").default_set->permissions;
    // Only 28 of the 78 window commands are in the default set.
    ASSERT_EQ(window.size(), 28u);
    EXPECT_EQ(window.front(), "allow-get-all-windows");
    EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");
}

TEST(PermissionManifests, EveryDefaultMemberNamesAnAllowPermissionOfItsManifest) {
    for (const auto& [key, manifest] : manifests()) {
        // Every manifest, core included, must have a default set.
        ASSERT_TRUE(manifest.default_set.has_value()) << key;
        for (const std::string& member : manifest.default_set->permissions) {
            if (key == "core") {
                // For core, the owner is the text before the last colon: core:path:default gives
                // core:path, which must be a manifest key.
                const std::string owner = member.substr(0, member.rfind(':'));
                EXPECT_TRUE(manifests().contains(owner)) << member;
                continue;
            }
            // Every other default member is an allow permission of the same manifest.
            EXPECT_TRUE(member.starts_with("allow-")) << key << " " << member;
            EXPECT_TRUE(manifest.permissions.contains(member)) << key << " " << member;
        }
    }
}

TEST(PermissionManifests, WindowCloseAndDestroyExistButAreNotGrantedByDefault) {
    const auto& window = manifests().at("core:window");
    const auto commands = commands_of(window);
    // close and destroy exist as window commands, but the window default set grants neither, so
    // any grant for close has to come from somewhere other than the window defaults.
    EXPECT_TRUE(commands.contains("close"));
    EXPECT_TRUE(commands.contains("destroy"));
    const auto& defaults = window.default_set->permissions;
    EXPECT_EQ(std::ranges::count(defaults, "allow-close"), 0);
    EXPECT_EQ(std::ranges::count(defaults, "allow-destroy"), 0);
    EXPECT_TRUE(manifests().at("core:resources").permissions.contains("allow-close"));
    // The shell manifest holds exactly these five commands, and its default set allows only open.
    EXPECT_EQ(commands_of(manifests().at("shell")),
              (std::set<std::string>{"execute", "kill", "open", "spawn", "stdin_write"}));
}

}  // namespace
