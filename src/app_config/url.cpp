#include "app_config/url.hpp"

#include <uriparser/Uri.h>

#include <charconv>
#include <memory>

namespace app_config {

namespace {

std::string_view range_text(const UriTextRangeA& range) {
    if (range.first == nullptr || range.afterLast == nullptr) return {};
    return {range.first, static_cast<std::size_t>(range.afterLast - range.first)};
}

struct UriFree {
    void operator()(UriUriA* uri) const { uriFreeUriMembersA(uri); }
};

}  // namespace

std::expected<framework::Url, std::string> parse_url(std::string_view text) {
    const std::string owned(text);
    UriUriA uri;
    const char* error_at = nullptr;
    if (uriParseSingleUriA(&uri, owned.c_str(), &error_at) != URI_SUCCESS) {
        return std::unexpected("invalid URL " + owned);
    }
    const std::unique_ptr<UriUriA, UriFree> guard(&uri);

    framework::Url url;
    url.text = owned;
    url.scheme = range_text(uri.scheme);
    if (url.scheme.empty()) return std::unexpected("URL without a scheme: " + owned);
    url.host = range_text(uri.hostText);

    const std::string_view port = range_text(uri.portText);
    if (!port.empty()) {
        std::uint16_t value = 0;
        auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (error != std::errc() || end != port.data() + port.size()) {
            return std::unexpected("invalid port in URL " + owned);
        }
        url.port = value;
    }

    const bool has_authority = uri.hostText.first != nullptr;
    for (const UriPathSegmentA* segment = uri.pathHead; segment; segment = segment->next) {
        if (segment != uri.pathHead || has_authority || uri.absolutePath) url.path += '/';
        url.path += range_text(segment->text);
    }
    if (has_authority && url.path.empty()) url.path = "/";
    return url;
}

}  // namespace app_config
