/*
 * Builds the application context from the program's asset table through
 * app_config::app_context_thread_body and checks what it carries. That covers the product
 * identity, the single frameless window and each of its flags, the security and build settings,
 * and the package description. It also covers the icon, page scripts, assets and authority.
 * Several tests compare data pointers rather than contents, to show the context refers to the
 * embedded tables in place. The last test builds twice to show both builds come out equal.
 */
#include <gtest/gtest.h>

#include "app_config/build_app_context.hpp"
#include "app_config/manifests.hpp"
#include "app_config/resolved_authority.hpp"
#include "framework/page_api_scripts.hpp"
#include "payload/window_icon.hpp"

namespace {

framework::AppContext make_context() {
    auto made = app_config::app_context_thread_body(app_config::build_asset_table());
    // A failed build is recorded as a test failure carrying the error text.
    if (!made) ADD_FAILURE() << made.error();
    return std::move(made.value());
}

TEST(AppContext, Identity) {
    const auto app = make_context();
    EXPECT_EQ(app.config.product_name, "TrevanholmeStelvane管理器·安装");
    EXPECT_EQ(app.config.version, "1.0.0");
    EXPECT_EQ(app.config.identifier, "com.trevanholme.stelvane-setup");
    EXPECT_TRUE(app.config.global_script_api);
    EXPECT_FALSE(app.config.tray_icon.has_value());
    EXPECT_TRUE(app.config.plugins.empty());
}

TEST(AppContext, TheOneWindowIsSmallCentredAndFrameless) {
    const auto app = make_context();
    ASSERT_EQ(app.config.windows.size(), 1u);
    const framework::WindowConfig& w = app.config.windows[0];
    EXPECT_EQ(w.label, "main");
    // The window loads index.html from the program's own pages, not from a remote URL.
    EXPECT_EQ(w.url, (framework::WindowUrl{framework::WindowUrl::Kind::app_page, "index.html"}));
    EXPECT_EQ(w.title, app.config.product_name);
    EXPECT_EQ(w.width, 520.0);
    EXPECT_EQ(w.height, 580.0);
    EXPECT_TRUE(w.center);
    EXPECT_FALSE(w.resizable);
    EXPECT_FALSE(w.decorations);

    // These flags must all be on. Since they are checked in a loop, a failure reports only the
    // value, not which flag it was.
    for (bool on : {w.create, w.drag_drop_enabled, w.maximizable, w.minimizable, w.closable, w.focus,
                    w.focusable, w.visible, w.shadow, w.allow_link_preview,
                    w.general_autofill_enabled}) {
        EXPECT_TRUE(on);
    }
    for (bool off : {w.fullscreen, w.transparent, w.maximized, w.always_on_bottom, w.always_on_top,
                     w.visible_on_all_workspaces, w.content_protected, w.skip_taskbar,
                     w.hidden_title, w.accept_first_mouse, w.incognito, w.zoom_hotkeys_enabled,
                     w.browser_extensions_enabled, w.use_https_scheme,
                     w.disable_input_accessory_view, w.javascript_disabled}) {
        EXPECT_FALSE(off);
    }
    EXPECT_EQ(w.title_bar_style, framework::TitleBarStyle::visible);
    EXPECT_EQ(w.scroll_bar_style, framework::ScrollBarStyle::standard);

    // None of these optional position and size limits is set.
    EXPECT_FALSE(w.x || w.y || w.min_width || w.min_height || w.max_width || w.max_height);
    // Nor is any of these optional window settings.
    EXPECT_FALSE(w.prevent_overflow || w.user_agent || w.window_classname || w.theme ||
                 w.traffic_light_position || w.tabbing_identifier || w.additional_browser_args ||
                 w.window_effects || w.parent || w.proxy_url || w.devtools || w.background_color ||
                 w.background_throttling || w.data_directory || w.data_store_identifier ||
                 w.activity_name || w.created_by_activity_name || w.requested_by_scene_identifier);
}

TEST(AppContext, SecurityAndBuildSettings) {
    const auto app = make_context();
    const auto& security = app.config.security;
    EXPECT_FALSE(security.csp.has_value()) << "pages are served without a policy";
    EXPECT_FALSE(security.dev_csp.has_value());
    EXPECT_TRUE(security.headers.empty());
    // The config declares no capabilities itself; the grants checked at the end come from
    // app_config::resolved_authority.
    EXPECT_TRUE(security.capabilities.empty());
    EXPECT_FALSE(security.freeze_prototype);
    EXPECT_FALSE(security.disable_asset_csp_modification);
    EXPECT_FALSE(security.asset_protocol.enable);
    EXPECT_TRUE(security.asset_protocol.scope.empty());
    EXPECT_FALSE(security.isolation.has_value());

    const auto& build = app.config.build;
    ASSERT_TRUE(build.dev_url.has_value());
    EXPECT_EQ(build.dev_url->scheme, "http");
    EXPECT_EQ(build.dev_url->host, "localhost");
    EXPECT_EQ(build.dev_url->port, std::optional<std::uint16_t>(1421));
    EXPECT_EQ(build.dev_url->path, "/");
    EXPECT_EQ(build.frontend_dist, std::filesystem::path("src-ui/dist"));
    EXPECT_FALSE(build.dev_command || build.build_command);
    EXPECT_TRUE(build.features.empty());
    EXPECT_FALSE(build.remove_unused_commands);
    // Packaging equals a default-constructed PackagingSettings, and the next check spells out that
    // its icon, resource and external program lists are empty.
    EXPECT_EQ(app.config.packaging, framework::PackagingSettings{});
    EXPECT_TRUE(app.config.packaging.icons.empty() && app.config.packaging.resources.empty() &&
                app.config.packaging.external_programs.empty());
}

TEST(AppContext, PackageDescription) {
    const auto app = make_context();
    EXPECT_EQ(app.package.name, "TrevanholmeStelvane管理器·安装");
    // Version 1.0.0, with both trailing text parts empty.
    EXPECT_EQ(app.package.version, (framework::SemanticVersion{1, 0, 0, "", ""}));
    EXPECT_EQ(app.package.authors, "");
    EXPECT_EQ(app.package.description, "Stelvane 安装器 - one-time setup wizard");
    EXPECT_EQ(app.package.package_name, "stelvane-setup");
}

TEST(AppContext, IconScriptsAndTableAreReferencedInPlace) {
    const auto app = make_context();
    EXPECT_EQ(app.default_window_icon.width, 16u);
    EXPECT_EQ(app.default_window_icon.height, 16u);
    // 16 × 16 pixels at four bytes each gives 1024 bytes.
    ASSERT_EQ(app.default_window_icon.rgba.size(), 1024u);
    EXPECT_EQ(app.default_window_icon.rgba[3], 0) << "pixel (0, 0) is fully transparent";
    // The same address as the payload table shows the icon points into it rather than holding a
    // copy.
    EXPECT_EQ(app.default_window_icon.rgba.data(), payload::DEFAULT_WINDOW_ICON_RGBA.data());

    ASSERT_EQ(app.page_api_scripts.size(), 2u);
    EXPECT_EQ(app.page_api_scripts.data(), framework::PAGE_API_SCRIPTS.data());
    // Each script is checked only for one marker text, not in full.
    EXPECT_NE(app.page_api_scripts[0].find("__WEBFRAME__"), std::string_view::npos);
    EXPECT_NE(app.page_api_scripts[1].find("shell"), std::string_view::npos);

    ASSERT_NE(app.assets, nullptr);
    EXPECT_TRUE(app.assets->get("/index.html").has_value());
}

TEST(AppContext, AuthorityHoldsTheManifestsAndTheResolvedCapability) {
    const auto app = make_context();
    // The context's Authority compares equal to the program's manifests and resolved capability,
    // and it lets the main window's own page close itself.
    EXPECT_EQ(app.authority.manifests(), app_config::build_permission_manifests());
    EXPECT_EQ(app.authority.resolved(), app_config::resolved_authority());
    EXPECT_EQ(app.authority.judge("plugin:window|close", {"main", "main", true, ""}).verdict,
              framework::Verdict::plugin_call);
}

TEST(AppContext, SecondBuildGivesAnEqualContext) {
    const auto first = make_context();
    const auto second = make_context();
    EXPECT_EQ(first.config, second.config);
    EXPECT_EQ(first.package, second.package);
    EXPECT_EQ(first.authority, second.authority);
    // Equal pointers across two builds show both contexts view the same static icon, script and
    // stored asset data.
    EXPECT_EQ(first.default_window_icon.rgba.data(), second.default_window_icon.rgba.data());
    EXPECT_EQ(first.page_api_scripts.data(), second.page_api_scripts.data());
    const auto a = first.assets->list();
    const auto b = second.assets->list();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].request_path, b[i].request_path);
        EXPECT_EQ(a[i].stored.data(), b[i].stored.data());
    }
}

}  // namespace
