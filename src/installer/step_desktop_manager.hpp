#pragma once
// Step 6: the desktop manager with its icon and desktop shortcut. The step itself is declared in
// steps.hpp.

#include <string>
#include <string_view>


namespace installer {

inline constexpr std::string_view SHORTCUT_NAME = "TrevanholmeStelvane管理器.lnk";
inline constexpr std::string_view SHORTCUT_DESCRIPTION =
    "TrevanholmeStelvane管理器 — 跨境电商 AI 助手";

// The paths of the desktop shortcut, as UTF-8 texts.
struct ShortcutPaths {
    std::string shortcut;           // the .lnk file on the desktop
    std::string target;             // LAUNCHER_FILE
    std::string working_directory;  // PRODUCT_DIR
    std::string icon;               // ICON_FILE
};

// The PowerShell script that saves the shortcut through the WScript.Shell COM object: seven lines
// joined by line feeds, every path and the description as a literal PowerShell expands nothing in.
std::string shortcut_script(const ShortcutPaths& paths);

}  // namespace installer
