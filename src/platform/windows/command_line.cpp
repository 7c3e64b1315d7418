#include "platform/windows/command_line.hpp"

#include "platform/windows/wide_text.hpp"

namespace platform::windows {
namespace {

const Error INVALID_BATCH_ARGUMENTS{"batch file arguments are invalid"};
const Error NUL_IN_ARGUMENT{"argument contains a NUL character"};

bool needs_quotes(std::wstring_view item) {
    return item.empty() || item.find_first_of(L" \t\"") != std::wstring_view::npos;
}

// The interpreter treats most ASCII punctuation specially somewhere (&, |, <, >, ^, (, ), ",
// blanks, =, ;, ,); only these are known to be inert outside quotes.
bool is_inert_for_cmd(wchar_t c) {
    if (c >= 0x80) return c > 0x9F;  // C1 controls are quoted too
    if ((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z')) return true;
    return std::wstring_view(L"#$*+-./:?@\\_").find(c) != std::wstring_view::npos;
}

bool needs_cmd_quotes(std::wstring_view item) {
    if (item.empty() || item.back() == L'\\') return true;  // a trailing \ would escape "%~1"'s quote
    for (const wchar_t c : item) {
        if (!is_inert_for_cmd(c)) return true;
    }
    return false;
}

// Writes `item` for the interpreter's line; `quote` puts it in quotes. Quotes do not stop the
// interpreter from expanding "%NAME%", so a percent sign is neutralised inside them as well.
void append_for_cmd(std::wstring& line, std::wstring_view item, bool quote) {
    if (quote) line.push_back(L'"');
    std::size_t backslashes = 0;
    for (const wchar_t c : item) {
        if (c == L'\\') {
            ++backslashes;
            line.push_back(c);
            continue;
        }
        if (c == L'"') {
            // Backslashes before a quote are doubled for the program behind the script; the
            // quote itself is doubled, which keeps the interpreter's quote state in step.
            line.append(backslashes, L'\\');
            line.push_back(L'"');
        } else if (c == L'%') {
            // "%%cd:~,%" is an empty substring of the always-defined %cd%: the interpreter
            // expands it to nothing and so never sees "%NAME%" as a variable reference.
            line.append(L"%%cd:~,");
        }
        backslashes = 0;
        line.push_back(c);
    }
    if (quote) {
        line.append(backslashes, L'\\');
        line.push_back(L'"');
    }
}

void append_cmd_argument(std::wstring& line, std::wstring_view item) {
    append_for_cmd(line, item, needs_cmd_quotes(item));
}

}  // namespace

void append_argument(std::wstring& line, std::wstring_view item) {
    if (!needs_quotes(item)) {
        line.append(item);
        return;
    }
    line.push_back(L'"');
    std::size_t backslashes = 0;
    for (const wchar_t c : item) {
        if (c == L'\\') {
            ++backslashes;
        } else {
            if (c == L'"') line.append(backslashes + 1, L'\\');
            backslashes = 0;
        }
        line.push_back(c);
    }
    line.append(backslashes, L'\\');
    line.push_back(L'"');
}

std::expected<std::wstring, Error> program_command_line(const Path& program,
                                                        std::span<const std::string> args) {
    std::wstring line = L"\"" + program.native() + L"\"";
    for (const auto& arg : args) {
        if (arg.find('\0') != std::string::npos) return std::unexpected(NUL_IN_ARGUMENT);
        line.push_back(L' ');
        append_argument(line, to_wide(arg));
    }
    return line;
}

std::expected<std::wstring, Error> script_command_line(const Path& script,
                                                       std::span<const std::string> args) {
    const std::wstring& name = script.native();
    // No Windows file name holds a quote or ends in a backslash; such a name could not be quoted.
    if (name.find(L'"') != std::wstring::npos || (!name.empty() && name.back() == L'\\')) {
        return std::unexpected(INVALID_BATCH_ARGUMENTS);
    }
    // The script's path is quoted and neutralised like every argument: a profile folder such as
    // "C:\\users\\x%OS%y" must not reach the interpreter as "C:\\users\\xWindows_NTy".
    std::wstring line = L"cmd.exe /e:ON /v:OFF /d /c \"";
    append_for_cmd(line, name, true);
    for (const auto& arg : args) {
        if (arg.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
            return std::unexpected(INVALID_BATCH_ARGUMENTS);
        }
        line.push_back(L' ');
        append_cmd_argument(line, to_wide(arg));
    }
    line.push_back(L'"');
    return line;
}

}  // namespace platform::windows
