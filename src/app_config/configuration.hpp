#pragma once
// The application's compiled-in configuration values.

#include <expected>
#include <string>
#include <string_view>

#include "framework/app_context.hpp"

namespace app_config {

inline constexpr std::string_view PRODUCT_NAME = "TrevanholmeStelvane管理器·安装";
inline constexpr std::string_view VERSION = "1.0.0";
inline constexpr std::string_view IDENTIFIER = "com.trevanholme.stelvane-setup";
inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";
inline constexpr std::string_view MAIN_PAGE = "index.html";
inline constexpr std::string_view DEV_SERVER_URL = "http://localhost:1421/";
inline constexpr std::string_view FRONTEND_DIST = "src-ui/dist";
inline constexpr std::string_view PACKAGE_DESCRIPTION = "Stelvane 安装器 - one-time setup wizard";
inline constexpr std::string_view PACKAGE_NAME = "stelvane-setup";

// The one window, "main": 520 x 580, centred, frameless and of fixed size.
framework::WindowConfig main_window_config();

// Identity, the window, and the settings sections. Fails when DEV_SERVER_URL does not parse,
// which a correct build never does.
std::expected<framework::AppConfiguration, std::string> make_app_configuration();

// Fails when VERSION does not parse as a semantic version.
std::expected<framework::PackageDescription, std::string> make_package_description();

}  // namespace app_config
