#pragma once
// The simulated Windows tools, one function each, chosen by the name the program was started as.

#include "tool_common.hpp"

namespace fake {

int run_cmd(const Invocation& call);
int run_powershell(const Invocation& call);
int run_node(const Invocation& call);
int run_npm(const Invocation& call);
int run_npx(const Invocation& call);
int run_stelvane(const Invocation& call);

// The queries the system check sends, byte for byte.
inline constexpr std::string_view MEMORY_QUERY =
    "(Get-CimInstance Win32_OperatingSystem).TotalVisibleMemorySize / 1MB";
inline constexpr std::string_view DISK_QUERY =
    "(Get-CimInstance Win32_LogicalDisk -Filter \"DeviceID='C:'\").FreeSpace / 1GB";

}  // namespace fake
