#pragma once
// Where a bare program name is looked for, and how a command script is told apart.

#include <optional>
#include <span>
#include <vector>

#include "platform/platform.hpp"

namespace platform::windows {

// The system folder, the Windows folder, then the absolute entries of the process PATH, in that
// order. Neither the running program's folder nor the current folder is ever among them.
std::vector<Path> program_search_folders();

// The first `folder / name` that is an existing file, with ".exe" added to a name without one.
std::optional<Path> search_folders(const Path& name, std::span<const Path> folders);

// Whether `program` names a command script, judged on its full path as Windows normalises it
// (trailing dots and blanks dropped), so that "x.cmd." and "x.cmd " count as well.
bool is_command_script(const Path& program);

// The normalised full path of `path`; `path` itself when Windows cannot normalise it.
Path full_path(const Path& path);

// The system folder's command interpreter.
Path command_interpreter();

}  // namespace platform::windows
