/*
 * Step 6 writes the launcher and icon from the payload's data into the product folder, then has
 * PowerShell create a desktop shortcut to the launcher. shortcut_script turns the four paths into
 * a script whose every value passes through powershell_literal, and deploy_desktop_manager runs
 * it. The folder is created before either write. Each write and the PowerShell run fail the step
 * with their own message.
 */
#include "installer/step_desktop_manager.hpp"

#include <span>

#include "installer/powershell_literal.hpp"
#include "installer/services.hpp"
#include "installer/steps.hpp"
#include "payload/payload.hpp"
#include "platform/platform.hpp"

namespace installer {
std::string shortcut_script(const ShortcutPaths& paths) {
    std::string script = "$shell = New-Object -ComObject WScript.Shell\n";
    // CreateShortcut only builds the shortcut object in memory; nothing reaches the disk until
    // Save on the last line.
    script += "$shortcut = $shell.CreateShortcut(" + powershell_literal(paths.shortcut) + ")\n";
    script += "$shortcut.TargetPath = " + powershell_literal(paths.target) + "\n";
    script += "$shortcut.Description = " + powershell_literal(SHORTCUT_DESCRIPTION) + "\n";
    script += "$shortcut.WorkingDirectory = " + powershell_literal(paths.working_directory) + "\n";
    script += "$shortcut.IconLocation = " + powershell_literal(paths.icon) + "\n";
    script += "$shortcut.Save()";
    return script;
}

StepResult deploy_desktop_manager() {
    const Path dir = product_dir();
    if (auto created = create_folder(dir); !created) return created;

    const Path launcher = dir / LAUNCHER_FILE;
    if (const auto written = platform::write_file(launcher, payload::launcher_exe_data());
        !written) {
        return fail_with("写入主程序失败: ", written.error());
    }

    const auto desktop = user_desktop_dir();
    // The launcher has already been written when the desktop folder cannot be found, and this
    // failure leaves it in place.
    if (!desktop) return step_failure("无法获取桌面路径");

    const Path icon = dir / ICON_FILE;
    if (const auto written = platform::write_file(icon, payload::icon_data()); !written) {
        return fail_with("写入图标失败: ", written.error());
    }

    const ShortcutPaths paths{
        .shortcut = platform::path_text(*desktop / platform::path_from_text(SHORTCUT_NAME)),
        .target = platform::path_text(launcher),
        .working_directory = platform::path_text(dir),
        .icon = platform::path_text(icon),
    };
    // What the script does inside PowerShell is not reported: a missing shortcut does not keep the
    // user from starting the desktop manager from the wizard.
    const auto run = run_powershell(shortcut_script(paths));
    if (!run) return fail_with("创建快捷方式失败: ", run.error());
    return {};
}

}  // namespace installer
