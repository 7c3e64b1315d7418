/*
 * Checks how resolve turns capability JSON into a ResolvedAuthority. parse_capability reads the
 * JSON into a Capability. resolve_capabilities then expands its permission names against
 * build_permission_manifests into allowed and denied maps, keyed "plugin:<manifest>|<command>".
 * The tests tie app_config::resolved_authority, compiled into the program, to the capability file
 * at STELVANE_CAPABILITY_FILE. They also check that unknown names and malformed files come back as
 * errors, not as empty grants.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app_config/manifests.hpp"
#include "app_config/resolved_authority.hpp"
#include "resolve.hpp"

namespace {

// Failures are reported with EXPECT_TRUE, which records them without leaving the function, because
// gtest's ASSERT macros can only be used in functions returning void.
framework::ResolvedAuthority resolve_one(std::string_view capability_json) {
    auto capability = resolve::parse_capability(capability_json);
    EXPECT_TRUE(capability.has_value()) << capability.error();
    // std::span(&*capability, 1) views the one parsed capability as a span of length one.
    auto resolved = resolve::resolve_capabilities(std::span(&*capability, 1),
                                                  app_config::build_permission_manifests());
    EXPECT_TRUE(resolved.has_value()) << resolved.error();
    return *resolved;
}

TEST(ResolvedAuthority, CompiledInAuthorityGrantsCloseToMainOnly) {
    const framework::ResolvedAuthority authority = app_config::resolved_authority();
    ASSERT_EQ(authority.allowed.size(), 1u);
    const auto& grants = authority.allowed.at("plugin:window|close");
    ASSERT_EQ(grants.size(), 1u);
    // CommandGrant fields run windows, webviews, local, remote URLs. So this grant is window
    // "main", no webviews, local pages allowed, and no remote URLs, copied from the capability
    // below.
    EXPECT_EQ(grants[0], (framework::CommandGrant{{"main"}, {}, true, {}}));
    EXPECT_TRUE(authority.denied.empty());
    EXPECT_TRUE(authority.command_scopes.empty());
    EXPECT_TRUE(authority.global_scopes.empty());
    EXPECT_FALSE(authority.checks_own_commands);
}

TEST(ResolvedAuthority, CompiledInAuthorityIsTheResolvedCapabilityFile) {
    std::ifstream in(STELVANE_CAPABILITY_FILE);
    std::ostringstream text;
    text << in.rdbuf();
    const auto capability = resolve::parse_capability(text.str());
    ASSERT_TRUE(capability.has_value()) << capability.error();
    // Permission "core:window:allow-close" here becomes the single key "plugin:window|close"
    // checked in the test above.
    EXPECT_EQ(*capability, (framework::Capability{"main-window-close", {"main"}, {},
                                                  {"core:window:allow-close"}, true, {}}));
    // Comparing the whole authority means the compiled-in table and the file cannot be edited
    // apart without this failing.
    EXPECT_EQ(resolve_one(text.str()), app_config::resolved_authority());
}

TEST(ResolvedAuthority, GrantsAreQualifiedByManifest) {
    const auto resources = resolve_one(
        R"({"identifier": "c", "windows": ["main"], "permissions": ["core:resources:allow-close"]})");
    // The middle segment of the permission picks the manifest, so "core:resources:allow-close"
    // grants resources' close and not window's.
    EXPECT_TRUE(resources.allowed.contains("plugin:resources|close"));
    EXPECT_FALSE(resources.allowed.contains("plugin:window|close"));
}

TEST(ResolvedAuthority, WindowDefaultSetDoesNotAllowClosing) {
    const auto defaults = resolve_one(
        R"({"identifier": "c", "windows": ["main"], "permissions": ["core:window:default"]})");
    // The count pins the size of the window default set, so adding or removing any command from it
    // shows here.
    EXPECT_EQ(defaults.allowed.size(), 28u);
    EXPECT_TRUE(defaults.allowed.contains("plugin:window|is_visible"));
    EXPECT_FALSE(defaults.allowed.contains("plugin:window|close"));
    EXPECT_FALSE(defaults.allowed.contains("plugin:window|destroy"));
}

TEST(ResolvedAuthority, CoreDefaultExpandsQualifiedSetsAndDenyPermissionsDeny) {
    const auto all = resolve_one(
        R"({"identifier": "c", "windows": ["*"], "webviews": ["v"], "local": false,
            "remote_urls": ["https://*.example.org/*"],
            "permissions": ["core:default", "shell:deny-open", "core:window:default"]})");
    EXPECT_TRUE(all.allowed.contains("plugin:path|join"));
    EXPECT_TRUE(all.allowed.contains("plugin:tray|set_title"));
    EXPECT_FALSE(all.allowed.contains("plugin:shell|open"));
    // A deny permission removes the command from allowed, even though core:default grants it, and
    // records it in denied.
    ASSERT_TRUE(all.denied.contains("plugin:shell|open"));
    // "core:window:default" comes in directly and also through core:default, yet yields a single
    // grant. That grant carries the capability's windows ["*"], webviews ["v"], local false and
    // its remote URL.
    EXPECT_EQ(all.allowed.at("plugin:window|title"),
              (std::vector<framework::CommandGrant>{
                  {{"*"}, {"v"}, false, {"https://*.example.org/*"}}}))
        << "a permission named twice gives one grant";
}

TEST(ResolvedAuthority, UnknownNamesAndMalformedFilesAreErrors) {
    const auto manifests = app_config::build_permission_manifests();
    for (const std::string_view permission :
         {"core:window:allow-fly", "core:nothing:allow-close", "allow-close", "core:window:Default"}) {
        framework::Capability capability{"c", {"main"}, {}, {std::string(permission)}, true, {}};
        EXPECT_FALSE(resolve::resolve_capabilities(std::span(&capability, 1), manifests))
            << permission;
    }
    for (const std::string_view text :
         {"", "[]", R"({"permissions": []})", R"({"identifier": "c"})",
          R"({"identifier": "c", "permissions": "core:window:allow-close"})",
          R"({"identifier": "c", "permissions": [], "window": ["main"]})",
          R"({"identifier": "c", "permissions": [], "local": "yes"})"}) {
        EXPECT_FALSE(resolve::parse_capability(text).has_value()) << text;
    }
}

}  // namespace
