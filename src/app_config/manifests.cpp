/*
 * Builds the permission manifests from fixed tables of command names. add_command gives each
 * plugin manifest an allow permission and a deny permission for every command. Each manifest also
 * gets a default set that grants the allow permissions of a chosen subset of its commands. The
 * core manifest has only a default set, and it lists the plugins' default sets by name.
 * window_manifest adds the window-changing commands on top, with permissions but no default grant.
 */
#include "app_config/manifests.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

namespace app_config {

namespace {

using Names = std::span<const std::string_view>;

// These are the default-set names of the nine core plugins. The shell plugin's default set is not
// among them.
constexpr std::string_view CORE_DEFAULT[] = {
    "core:path:default",    "core:event:default", "core:window:default",
    "core:webview:default", "core:app:default",   "core:image:default",
    "core:resources:default", "core:menu:default", "core:tray:default",
};

constexpr std::string_view APP_COMMANDS[] = {
    "version", "name", "framework_version", "identifier", "bundle_type", "register_listener",
    "remove_listener", "supports_multiple_windows", "show", "hide", "default_window_icon",
    "set_theme", "set_dock_visibility", "data_store_identifiers", "remove_data_store",
};
// These are the first eight of the fifteen APP_COMMANDS. show, hide and the other five commands
// get permissions but no default grant.
constexpr std::string_view APP_DEFAULT[] = {
    "version", "name", "framework_version", "identifier", "bundle_type", "register_listener",
    "remove_listener", "supports_multiple_windows",
};

constexpr std::string_view EVENT_COMMANDS[] = {"listen", "unlisten", "emit", "emit_to"};

constexpr std::string_view IMAGE_COMMANDS[] = {"new", "from_bytes", "from_path", "rgba", "size"};

constexpr std::string_view MENU_COMMANDS[] = {
    "new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
    "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled",
    "set_enabled", "set_accelerator", "set_as_windows_menu_for_nsapp",
    "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon",
};

constexpr std::string_view PATH_COMMANDS[] = {
    "resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
    "is_absolute",
};

constexpr std::string_view RESOURCES_COMMANDS[] = {"close"};

constexpr std::string_view TRAY_COMMANDS[] = {
    "new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
    "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
    "set_show_menu_on_left_click",
};

constexpr std::string_view WEBVIEW_COMMANDS[] = {
    "get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools",
    "create_webview", "create_webview_window", "webview_close", "webview_show", "webview_hide",
    "set_webview_size", "set_webview_position", "set_webview_focus", "set_webview_zoom",
    "set_webview_background_color", "set_webview_auto_resize", "reparent",
    "clear_all_browsing_data", "print",
};
// These are the first four of the eighteen WEBVIEW_COMMANDS. The other fourteen get allow and deny
// permissions but are left out of the default set.
constexpr std::string_view WEBVIEW_DEFAULT[] = {
    "get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools",
};

// This list is passed as both the command list and the default list, so each of these commands is
// granted by default.
constexpr std::string_view WINDOW_DEFAULT[] = {
    "get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
    "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated",
    "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled",
    "title", "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors",
    "cursor_position", "theme", "is_always_on_top", "activity_name", "scene_identifier",
    "internal_toggle_maximize",
};
// Everything that changes a window, closing and destroying it included, needs its own grant.
constexpr std::string_view WINDOW_CHANGING_COMMANDS[] = {
    "create", "close", "destroy", "show", "hide", "minimize", "unminimize", "maximize",
    "unmaximize", "toggle_maximize", "center", "set_focus", "set_focusable", "set_title",
    "set_size", "set_min_size", "set_max_size", "set_size_constraints", "set_position",
    "set_fullscreen", "set_simple_fullscreen", "set_decorations", "set_shadow", "set_resizable",
    "set_maximizable", "set_minimizable", "set_closable", "set_enabled", "set_always_on_top",
    "set_always_on_bottom", "set_visible_on_all_workspaces", "set_content_protected",
    "set_skip_taskbar", "set_cursor_grab", "set_cursor_visible", "set_cursor_icon",
    "set_cursor_position", "set_ignore_cursor_events", "set_icon", "set_progress_bar",
    "set_badge_count", "set_badge_label", "set_overlay_icon", "set_title_bar_style", "set_theme",
    "set_background_color", "set_effects", "start_dragging", "start_resize_dragging",
    "request_user_attention",
};

constexpr std::string_view SHELL_COMMANDS[] = {"execute", "kill", "open", "spawn", "stdin_write"};
// Of the five shell commands, only open is granted by default.
constexpr std::string_view SHELL_DEFAULT[] = {"open"};

// Converts a command name into its permission-name form. For example, "emit_to" becomes "emit-to",
// which gives "allow-emit-to" and "deny-emit-to".
std::string permission_suffix(std::string_view command) {
    std::string suffix(command);
    std::ranges::replace(suffix, '_', '-');
    return suffix;
}

framework::PermissionSet default_set(std::vector<std::string> permissions) {
    // Returns a permission set named "default", with an empty second field, that holds the given
    // permission names in their given order.
    return {"default", "", std::move(permissions)};
}

void add_command(framework::PermissionManifest& manifest, std::string_view command) {
    const std::string suffix = permission_suffix(command);
    framework::Permission allow;
    allow.identifier = "allow-" + suffix;
    // Each permission names only its own command: the allow permission in commands_allowed, the
    // deny permission in commands_denied.
    allow.commands_allowed = {std::string(command)};
    framework::Permission deny;
    deny.identifier = "deny-" + suffix;
    deny.commands_denied = {std::string(command)};
    manifest.permissions.emplace(allow.identifier, std::move(allow));
    manifest.permissions.emplace(deny.identifier, std::move(deny));
}

// The default set grants the allow-permissions of `defaults`, in that order.
framework::PermissionManifest command_manifest(Names commands, Names defaults) {
    framework::PermissionManifest manifest;
    for (std::string_view command : commands) add_command(manifest, command);
    std::vector<std::string> granted;
    // Default names are built with the same suffix rule, so they match the identifiers that
    // add_command created for those commands.
    for (std::string_view command : defaults) granted.push_back("allow-" + permission_suffix(command));
    manifest.default_set = default_set(std::move(granted));
    return manifest;
}

framework::PermissionManifest window_manifest() {
    // The default commands are both defined and granted. The changing commands below only get
    // permissions, so each one needs its own grant.
    framework::PermissionManifest manifest = command_manifest(WINDOW_DEFAULT, WINDOW_DEFAULT);
    for (std::string_view command : WINDOW_CHANGING_COMMANDS) add_command(manifest, command);
    return manifest;
}

}  // namespace

framework::PermissionManifests build_permission_manifests() {
    framework::PermissionManifests manifests;

    framework::PermissionManifest core;
    // Core defines no permissions of its own. Its default set lists the nine plugin default-set
    // names as they stand, with no "allow-" prefix.
    core.default_set = default_set({std::begin(CORE_DEFAULT), std::end(CORE_DEFAULT)});
    manifests.emplace("core", std::move(core));

    manifests.emplace("core:app", command_manifest(APP_COMMANDS, APP_DEFAULT));
    // Here every command is also a default, as it is for image, menu, path, resources and tray.
    // For app, webview and shell the defaults are only a subset.
    manifests.emplace("core:event", command_manifest(EVENT_COMMANDS, EVENT_COMMANDS));
    manifests.emplace("core:image", command_manifest(IMAGE_COMMANDS, IMAGE_COMMANDS));
    manifests.emplace("core:menu", command_manifest(MENU_COMMANDS, MENU_COMMANDS));
    manifests.emplace("core:path", command_manifest(PATH_COMMANDS, PATH_COMMANDS));
    manifests.emplace("core:resources", command_manifest(RESOURCES_COMMANDS, RESOURCES_COMMANDS));
    manifests.emplace("core:tray", command_manifest(TRAY_COMMANDS, TRAY_COMMANDS));
    manifests.emplace("core:webview", command_manifest(WEBVIEW_COMMANDS, WEBVIEW_DEFAULT));
    manifests.emplace("core:window", window_manifest());
    // The shell manifest's default set is not listed in core's default set.
    manifests.emplace("shell", command_manifest(SHELL_COMMANDS, SHELL_DEFAULT));
    return manifests;
}

}  // namespace app_config
