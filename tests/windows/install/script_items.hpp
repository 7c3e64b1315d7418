#pragma once
// The argument items that the wizard handed to the command script which started this program.
//
// A script would pass them on with %*, but Wine's cmd scans the text that %*, %~dp0 or any other
// reference brings into a script line once more for references, which Windows' cmd does not: a
// profile folder named "x%OS%y" would reach the program as "xWindows_NTy". So the fixture scripts
// pass nothing on; this program reads the wizard's command line from the interpreter that runs
// the script, and lets Wine's cmd, on its own command line, where it expands only once, hand the
// items after the script's path to a program that prints them.

#include <optional>
#include <string>
#include <vector>

namespace wintest {

// None when the parent is no interpreter running a script in the wizard's form.
std::optional<std::vector<std::string>> script_items();

}  // namespace wintest
