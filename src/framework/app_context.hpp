#pragma once
// The application's compiled-in description, made once at start-up and handed to the framework,
// which owns it and only reads it from then on (any thread, no lock).

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/access.hpp"
#include "framework/asset_provider.hpp"

namespace framework {

// A URL split into its parts; `text` is the whole address as given.
struct Url {
    std::string text;
    std::string scheme;
    std::string host;
    std::optional<std::uint16_t> port;
    std::string path;

    bool operator==(const Url&) const = default;
};

// A semantic version: MAJOR.MINOR.PATCH[-PRE][+BUILD].
struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;  // empty: none
    std::string build;        // empty: none

    bool operator==(const SemanticVersion&) const = default;
};

struct LogicalPosition {
    double x = 0;
    double y = 0;
    bool operator==(const LogicalPosition&) const = default;
};

struct LogicalSize {
    double width = 0;
    double height = 0;
    bool operator==(const LogicalSize&) const = default;
};

struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Color&) const = default;
};

// What a window shows: a page of the program's own assets, or a web address.
struct WindowUrl {
    enum class Kind { app_page, external };
    Kind kind = Kind::app_page;
    std::string target;  // asset path ("index.html") or the address
    bool operator==(const WindowUrl&) const = default;
};

enum class TitleBarStyle { visible, transparent, overlay };
enum class ScrollBarStyle { standard, fluent_overlay };  // standard is "default"
enum class Theme { light, dark };
enum class BackgroundThrottling { disabled, suspend, throttle };

// Keeps a window inside the monitor's work area, with an optional margin.
struct PreventOverflow {
    LogicalSize margin;
    bool operator==(const PreventOverflow&) const = default;
};

struct WindowEffects {
    std::vector<std::string> effects;
    std::optional<std::string> state;
    std::optional<double> radius;
    std::optional<Color> color;
    bool operator==(const WindowEffects&) const = default;
};

// The description of one window. Sizes and positions are logical pixels. Unset fields leave the
// choice to the framework.
struct WindowConfig {
    std::string label;
    WindowUrl url;
    std::string title;
    double width = 800;
    double height = 600;
    bool center = false;
    bool resizable = true;
    bool decorations = true;

    bool create = true;
    bool drag_drop_enabled = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool focus = true;
    bool focusable = true;
    bool visible = true;
    bool shadow = true;
    bool allow_link_preview = true;
    bool general_autofill_enabled = true;

    bool fullscreen = false;
    bool transparent = false;
    bool maximized = false;
    bool always_on_bottom = false;
    bool always_on_top = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    bool hidden_title = false;
    bool accept_first_mouse = false;
    bool incognito = false;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = false;
    bool disable_input_accessory_view = false;
    bool javascript_disabled = false;

    TitleBarStyle title_bar_style = TitleBarStyle::visible;
    ScrollBarStyle scroll_bar_style = ScrollBarStyle::standard;

    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> min_width;
    std::optional<double> min_height;
    std::optional<double> max_width;
    std::optional<double> max_height;
    std::optional<PreventOverflow> prevent_overflow;
    std::optional<std::string> user_agent;
    std::optional<std::string> window_classname;
    std::optional<Theme> theme;
    std::optional<LogicalPosition> traffic_light_position;
    std::optional<std::string> tabbing_identifier;
    std::optional<std::string> additional_browser_args;
    std::optional<WindowEffects> window_effects;
    std::optional<std::string> parent;
    std::optional<std::string> proxy_url;
    std::optional<bool> devtools;
    std::optional<Color> background_color;
    std::optional<BackgroundThrottling> background_throttling;
    std::optional<std::filesystem::path> data_directory;
    std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
    std::optional<std::string> activity_name;
    std::optional<std::string> created_by_activity_name;
    std::optional<std::string> requested_by_scene_identifier;

    bool operator==(const WindowConfig&) const = default;
};

struct AssetProtocolSettings {
    bool enable = false;
    std::vector<std::string> scope;  // allowed paths
    bool operator==(const AssetProtocolSettings&) const = default;
};

struct IsolationSettings {
    std::filesystem::path dir;
    bool operator==(const IsolationSettings&) const = default;
};

struct SecuritySettings {
    std::optional<std::string> csp;      // policy sent with served pages
    std::optional<std::string> dev_csp;  // policy while the development server is used
    std::map<std::string, std::string> headers;  // extra response headers for served pages
    std::vector<Capability> capabilities;        // capabilities resolved at run time
    bool freeze_prototype = false;
    bool disable_asset_csp_modification = false;
    AssetProtocolSettings asset_protocol;
    std::optional<IsolationSettings> isolation;  // none: calls go straight to the bridge
    bool operator==(const SecuritySettings&) const = default;
};

struct TrayIconConfig {
    std::string id;
    std::filesystem::path icon_path;
    std::optional<std::string> tooltip;
    bool operator==(const TrayIconConfig&) const = default;
};

struct BuildSettings {
    std::optional<Url> dev_url;  // development server; only a development build loads from it
    std::filesystem::path frontend_dist;  // the page's build output
    std::optional<std::string> dev_command;
    std::optional<std::string> build_command;
    std::vector<std::string> features;
    bool remove_unused_commands = false;
    bool operator==(const BuildSettings&) const = default;
};

struct WindowsPackaging {
    std::optional<std::string> certificate_thumbprint;
    std::optional<std::string> timestamp_url;
    bool allow_downgrades = true;
    bool operator==(const WindowsPackaging&) const = default;
};

struct LinuxPackaging {
    std::vector<std::string> depends;
    bool operator==(const LinuxPackaging&) const = default;
};

struct MacPackaging {
    std::optional<std::string> minimum_system_version;
    bool operator==(const MacPackaging&) const = default;
};

// For the build tooling only; nothing reads it at run time.
struct PackagingSettings {
    bool active = false;
    std::vector<std::string> targets;  // installer formats
    std::vector<std::string> icons;
    std::vector<std::string> resources;
    std::vector<std::string> external_programs;
    std::optional<std::string> publisher;
    std::optional<std::string> copyright;
    WindowsPackaging windows;
    LinuxPackaging linux_packaging;
    MacPackaging macos;
    bool operator==(const PackagingSettings&) const = default;
};

struct AppConfiguration {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    SecuritySettings security;
    bool global_script_api = false;
    std::optional<TrayIconConfig> tray_icon;
    BuildSettings build;
    PackagingSettings packaging;
    std::map<std::string, std::string> plugins;  // plugin name to its settings as JSON text
    bool operator==(const AppConfiguration&) const = default;
};

// `description` and `package_name` refer to constant data of the program.
struct PackageDescription {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string_view description;
    std::string_view package_name;
    bool operator==(const PackageDescription&) const = default;
};

// RGBA pixels, rows top to bottom, referred to in place.
struct Image {
    std::span<const std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct AppContext {
    AppConfiguration config;
    PackageDescription package;
    Image default_window_icon;
    Authority authority;
    std::unique_ptr<AssetProvider> assets;
    std::span<const std::string_view> page_api_scripts;  // added to every web view, in order
};

}  // namespace framework
