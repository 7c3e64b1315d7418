/*
 * Assembles the framework's application context from compiled-in values. The configuration and the
 * package description come first, because either can fail, and their message becomes the error.
 * Then come the permission authority, the default window icon and the asset table, which is moved
 * onto the heap. The icon is a 16 x 16 RGBA image over the embedded pixel array.
 */
#include "app_config/build_app_context.hpp"

#include <memory>

#include "app_config/configuration.hpp"
#include "app_config/manifests.hpp"
#include "app_config/resolved_authority.hpp"
#include "framework/page_api_scripts.hpp"
#include "payload/window_icon.hpp"

namespace app_config {

std::expected<framework::AppContext, std::string> build_app_context(AssetTable assets) {
    auto config = make_app_configuration();
    if (!config) return std::unexpected(config.error());
    auto package = make_package_description();
    if (!package) return std::unexpected(package.error());
    // Pairs the manifests built in manifests.cpp with the authority that was resolved when the
    // program was built.
    framework::Authority authority(build_permission_manifests(), resolved_authority());
    const framework::Image icon{payload::DEFAULT_WINDOW_ICON_RGBA,
                                static_cast<std::uint32_t>(payload::DEFAULT_WINDOW_ICON_SIDE),
                                static_cast<std::uint32_t>(payload::DEFAULT_WINDOW_ICON_SIDE)};
    return framework::AppContext{
        .config = std::move(*config),
        .package = std::move(*package),
        .default_window_icon = icon,
        .authority = std::move(authority),
        .assets = std::make_unique<AssetTable>(std::move(assets)),
        .page_api_scripts = framework::PAGE_API_SCRIPTS,
    };
}

std::expected<framework::AppContext, std::string> app_context_thread_body(AssetTable assets) {
    return build_app_context(std::move(assets));
}

}  // namespace app_config
