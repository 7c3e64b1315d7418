#pragma once
// Command lines for CreateProcessW. A Windows program receives one text and splits it itself;
// these functions write argument items so that the standard splitting (CommandLineToArgvW, the
// C runtime) gives back exactly the same items, directly or through the command interpreter.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace platform::windows {

// Appends `item` as one argument: quoted when it is empty or holds a blank, tab or double quote;
// backslashes doubled only where they precede a quote.
void append_argument(std::wstring& line, std::wstring_view item);

// The program's path in quotes, then each of `args`.
std::expected<std::wstring, Error> program_command_line(const Path& program,
                                                        std::span<const std::string> args);

// `cmd.exe /e:ON /v:OFF /d /c` with the script and its arguments in one more pair of quotes, the
// script's path and each argument quoted for the interpreter, so that the interpreter runs the
// script at exactly that path and `%*` hands the items on unchanged. An item that the interpreter
// cannot carry (CR, LF, NUL) is refused.
std::expected<std::wstring, Error> script_command_line(const Path& script,
                                                       std::span<const std::string> args);

}  // namespace platform::windows
