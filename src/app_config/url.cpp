#include "app_config/url.hpp"

#include <boost/url/parse.hpp>

#include <charconv>

namespace app_config {

std::expected<framework::Url, std::string> parse_url(std::string_view text) {
    const std::string owned(text);
    const auto parsed = boost::urls::parse_uri(text);
    if (!parsed) return std::unexpected("invalid URL " + owned);
    const boost::urls::url_view& uri = *parsed;

    framework::Url url;
    url.text = owned;
    url.scheme = uri.scheme();
    // An IP literal's host is the address without its brackets.
    url.host = uri.encoded_host_address();

    const std::string_view port = uri.port();
    if (!port.empty()) {
        std::uint16_t value = 0;
        auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (error != std::errc() || end != port.data() + port.size()) {
            return std::unexpected("invalid port in URL " + owned);
        }
        url.port = value;
    }

    url.path = uri.encoded_path();
    // Boost.URL 1.81 quirk: it reads "http://host:12a/" as port 12 with the path "a/", although
    // after an authority the path must be empty or begin with "/" (RFC 3986, path-abempty).
    if (uri.has_authority() && !url.path.empty() && url.path.front() != '/') {
        return std::unexpected("invalid URL " + owned);
    }
    if (uri.has_authority() && url.path.empty()) url.path = "/";
    return url;
}

}  // namespace app_config
