/*
 * Serves the web view's app-scheme requests from the asset provider. answer_app_request reads the
 * request's URI and keeps its path only for an own-origin address. It maps that path through
 * request_path and asks the provider. Content found is answered 200, its type from mime_type;
 * anything else gets 404 with a plain-text body naming the path or address. respond wraps the
 * bytes in a memory stream and has the environment build the response.
 */
#include "framework/windows/webview2_resources.hpp"

#include <shlwapi.h>

#include <optional>
#include <string>
#include <vector>

#include "framework/app_scheme.hpp"
#include "framework/windows/com_ref.hpp"
#include "platform/windows_text.hpp"

namespace framework::windows {
namespace {

// The URL path of an own-origin address ("" for app://localhost itself), none for any other.
std::optional<std::string> own_url_path(std::string_view uri) {
    // The origin is cut off and the query or fragment after it, so the origin followed by
    // "/x.js?v=1#top" gives "/x.js".
    if (!is_own_page(uri)) return std::nullopt;
    std::string_view rest = uri.substr(APP_ORIGIN.size());
    // find_first_of gives npos when neither is present, and substr then keeps the whole rest.
    rest = rest.substr(0, rest.find_first_of("?#"));
    return std::string(rest);
}

HRESULT respond(ICoreWebView2Environment& environment, ICoreWebView2WebResourceRequestedEventArgs& args,
                int status, std::wstring_view reason, std::string_view content_type,
                const std::vector<std::uint8_t>& content) {
    // A null stream is treated as lack of memory.
    ComRef<IStream> body = ComRef<IStream>::adopt(SHCreateMemStream(content.data(), static_cast<UINT>(content.size())));
    if (!body) return E_OUTOFMEMORY;
    const std::wstring headers = L"Content-Type: " + platform::windows::to_wide(content_type);
    ComRef<ICoreWebView2WebResourceResponse> response;
    // Copied into a string so the runtime gets a terminated reason, which a string_view cannot
    // promise.
    const std::wstring reason_text(reason);
    HRESULT result = environment.CreateWebResourceResponse(body.get(), status, reason_text.c_str(), headers.c_str(),
                                                           response.put());
    if (FAILED(result)) return result;
    return args.put_Response(response.get());
}

}  // namespace

HRESULT answer_app_request(ICoreWebView2Environment& environment, const AssetProvider* assets,
                           ICoreWebView2WebResourceRequestedEventArgs& args) {
    ComRef<ICoreWebView2WebResourceRequest> request;
    HRESULT result = args.get_Request(request.put());
    if (FAILED(result)) return result;
    LPWSTR uri = nullptr;
    result = request->get_Uri(&uri);
    if (FAILED(result)) return result;
    // A null URI is read as empty; the runtime's string is freed either way.
    const std::string address = platform::windows::to_utf8(uri ? uri : L"");
    CoTaskMemFree(uri);

    const std::optional<std::string> url_path = own_url_path(address);
    const std::string path = url_path ? request_path(*url_path) : std::string();
    std::optional<std::vector<std::uint8_t>> content;
    // The provider is asked only for an own-origin path, and only when there is a provider.
    if (url_path && assets) content = assets->get(path);
    if (!content) {
        // The body names the mapped path for own-origin requests and the whole address otherwise.
        const std::string text = "not found: " + (url_path ? path : address);
        return respond(environment, args, 404, L"Not Found", "text/plain",
                       std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    // The type is judged from the path and the content bytes together.
    const std::string_view type =
        mime_type(path, std::string_view(reinterpret_cast<const char*>(content->data()), content->size()));
    return respond(environment, args, 200, L"OK", type, *content);
}

}  // namespace framework::windows
