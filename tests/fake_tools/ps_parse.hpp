#pragma once
// Reads the PowerShell command texts the install steps send, the way PowerShell would read them:
// single-quoted literals end at any single quote character (U+0027, U+2018..U+201B) that is not
// doubled, and a doubled one stands for its second character. Anything outside the known forms
// is refused, so a step that quotes wrongly fails here as it would on Windows.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fake {

struct DownloadCommand {
    std::string uri;
    std::string out_file;
};

struct ExpandCommand {
    std::string path;
    std::string destination;
};

struct ShortcutScript {
    std::string shortcut_path;
    std::string target_path;
    std::string description;
    std::string working_directory;
    std::string icon_location;
};

// "[$ProgressPreference = '...';] Invoke-WebRequest -Uri L -OutFile L -UseBasicParsing"
std::optional<DownloadCommand> parse_download(std::string_view text);
// "[$ProgressPreference = '...';] Expand-Archive -Path L -DestinationPath L -Force"
std::optional<ExpandCommand> parse_expand(std::string_view text);
// The seven-line WScript.Shell shortcut script, lines joined by single line feeds.
std::optional<ShortcutScript> parse_shortcut(std::string_view text);

// Whether the text starts out like a shortcut script, so that a malformed one is named as such.
bool looks_like_shortcut(std::string_view text);

}  // namespace fake
