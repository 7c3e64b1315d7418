/*
 * Serves the program's own app-scheme pages. is_own_page decides whether an address belongs to
 * them, request_path maps a URL path to an asset path and window_address builds a window's
 * address. mime_type checks the bytes before the extension.
 */
#include "framework/app_scheme.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace framework {
namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool starts_with_folded(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char p, char t) { return p == lower(t); });
}

// The HTML patterns of the web's MIME sniffing rules that a page document starts with; each must be
// followed by a blank or ">" so that e.g. "<html5-thing" is not taken for a document.
bool looks_like_html(std::string_view content) {
    // Three marker bytes, then leading spaces, tabs, CR, LF and form feeds are skipped before the
    // patterns are tried.
    if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
    while (!content.empty() && (content.front() == ' ' || content.front() == '\t' ||
                                content.front() == '\n' || content.front() == '\r' ||
                                content.front() == '\f')) {
        content.remove_prefix(1);
    }
    constexpr std::array<std::string_view, 8> patterns{
        "<!doctype html", "<html", "<head", "<body", "<script", "<title", "<style", "<!--"};
    return std::ranges::any_of(patterns, [&](std::string_view pattern) {
        if (!starts_with_folded(content, pattern)) return false;
        // Content ending right at the pattern, such as just "<html", has no following character
        // and is not HTML.
        if (content.size() == pattern.size()) return false;
        const char next = content[pattern.size()];
        return next == ' ' || next == '>';
    });
}

std::string_view extension_of(std::string_view path) {
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

}  // namespace

bool is_own_page(std::string_view page_address) {
    if (!starts_with_folded(page_address, "app://localhost")) return false;
    const std::string_view rest = page_address.substr(APP_ORIGIN.size());
    // Whatever follows the origin must be nothing or start with '/', '?' or '#', so a longer host
    // that merely begins the same way is rejected.
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::string request_path(std::string_view url_path) {
    // Empty and "/" both serve index.html; a path without a leading slash gets one, e.g. "a.js"
    // becomes "/a.js".
    if (url_path.empty() || url_path == "/") return "/index.html";
    if (url_path.front() == '/') return std::string(url_path);
    return "/" + std::string(url_path);
}

std::string window_address(const WindowUrl& url) {
    if (url.kind == WindowUrl::Kind::external) return url.target;
    // Leading slashes are trimmed, so "index.html" and "//index.html" give the same address with
    // one slash after the origin.
    std::string_view path = url.target;
    while (path.starts_with('/')) path.remove_prefix(1);
    return std::string(APP_ORIGIN) + "/" + std::string(path);
}

std::string_view mime_type(std::string_view request_path, std::string_view content) {
    if (content.starts_with("\x89PNG\r\n\x1A\n")) return "image/png";
    if (looks_like_html(content)) return "text/html";

    static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> by_extension{{
        {"html", "text/html"},
        {"htm", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"json", "application/json"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"svg", "image/svg+xml"},
        {"ico", "image/vnd.microsoft.icon"},
        {"webp", "image/webp"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"wasm", "application/wasm"},
        {"txt", "text/plain"},
    }};
    // Only the last segment's last dot counts and case is ignored: "/assets/App.JS" gives js,
    // while "/dir.v2/file" has no extension and falls through to application/octet-stream.
    std::string ext(extension_of(request_path));
    std::ranges::transform(ext, ext.begin(), lower);
    for (const auto& [known, type] : by_extension) {
        if (ext == known) return type;
    }
    return "application/octet-stream";
}

}  // namespace framework
