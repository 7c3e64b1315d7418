/*
 * Builds the application configuration and the package description from the constants in
 * configuration.hpp. Only two steps can fail: parsing the dev-server URL and parsing the version.
 * Each failure passes its parser's message on unchanged.
 */
#include "app_config/configuration.hpp"

#include "app_config/semver.hpp"
#include "app_config/url.hpp"

namespace app_config {

framework::WindowConfig main_window_config() {
    framework::WindowConfig window;
    window.label = MAIN_WINDOW_LABEL;
    window.url = {framework::WindowUrl::Kind::app_page, std::string(MAIN_PAGE)};
    window.title = PRODUCT_NAME;
    // The window size stays fixed because resizable is false.
    window.width = 520;
    window.height = 580;
    window.center = true;
    window.resizable = false;
    // The page draws its own close button.
    window.decorations = false;
    window.zoom_hotkeys_enabled = false;
    return window;
}

std::expected<framework::AppConfiguration, std::string> make_app_configuration() {
    framework::AppConfiguration config;
    config.product_name = PRODUCT_NAME;
    config.version = VERSION;
    config.identifier = IDENTIFIER;
    config.windows.push_back(main_window_config());
    // No content-security policy: the script hash source of the assets stays unused.
    config.security = {};
    config.global_script_api = true;
    config.tray_icon = std::nullopt;

    // The URL is parsed at run time. A parse failure aborts the whole configuration rather than
    // leaving dev_url empty.
    auto dev_url = parse_url(DEV_SERVER_URL);
    if (!dev_url) return std::unexpected(dev_url.error());
    config.build.dev_url = std::move(*dev_url);
    config.build.frontend_dist = std::filesystem::path(FRONTEND_DIST);

    config.packaging = {};
    config.plugins = {};
    return config;
}

std::expected<framework::PackageDescription, std::string> make_package_description() {
    framework::PackageDescription package;
    package.name = PRODUCT_NAME;
    {
        // The configuration stores VERSION as unchecked text; only this function parses it. For
        // example, "1.0.0" gives major 1, minor 0 and patch 0.
        const std::string version_text(VERSION);
        auto version = parse_semantic_version(version_text);
        if (!version) return std::unexpected(version.error());
        package.version = std::move(*version);
    }
    package.authors = "";
    package.description = PACKAGE_DESCRIPTION;
    package.package_name = PACKAGE_NAME;
    return package;
}

}  // namespace app_config
