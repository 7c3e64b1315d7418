#pragma once
// Step 0, the system check: the Windows version, the visible memory and the free space on C:.
// Each check gives a CheckItem; a figure that cannot be obtained passes as "未知".

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace installer {

struct CheckItem {
    std::string message;  // the check's line with its mark "✓" or "✗", or "未知"
    bool ok = false;
};

inline constexpr std::string_view MEMORY_QUERY =
    "(Get-CimInstance Win32_OperatingSystem).TotalVisibleMemorySize / 1MB";
inline constexpr std::string_view DISK_QUERY =
    "(Get-CimInstance Win32_LogicalDisk -Filter \"DeviceID='C:'\").FreeSpace / 1GB";
inline constexpr double MIN_MEMORY_GB = 4.0;
inline constexpr double MIN_FREE_DISK_GB = 2.0;

// The messages of the items that did not pass, in their order.
std::vector<std::string> failed_check_messages(std::span<const CheckItem> items);

// A decimal floating-point figure: optional sign, digits with an optional decimal point, an
// optional exponent, nothing else; inf, infinity and nan in any letter case. None otherwise.
std::optional<double> read_figure(std::string_view text);

// The three items from what their tool printed (trimmed), or from none when it could not run.
CheckItem windows_item(const std::optional<std::string>& ver_output);
CheckItem memory_item(const std::optional<std::string>& query_output);
CheckItem disk_item(const std::optional<std::string>& query_output);

}  // namespace installer
