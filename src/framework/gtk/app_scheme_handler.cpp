#include "framework/gtk/app_scheme_handler.hpp"

#include <string>
#include <vector>

#include "framework/app_scheme.hpp"

namespace framework::gtk {
namespace {

void respond(WebKitURISchemeRequest* request, int status, const char* content_type,
             std::vector<std::uint8_t> content) {
    const gsize size = content.size();
    // The vector moves to the heap so the GBytes can point at its data without a copy. The free
    // function deletes the vector when the last reference to the bytes goes, which may be after
    // this function returns.
    auto* owned = new std::vector<std::uint8_t>(std::move(content));
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->data(), size, [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); },
        owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    // Always typed explicitly: without a type WebKit guesses, and a module script that is not
    // served with a script type does not run. No content-security policy is sent.
    webkit_uri_scheme_response_set_content_type(response, content_type);
    webkit_uri_scheme_request_finish_with_response(request, response);
    // These drop only the references this function took; the request was already finished with the
    // response.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void serve(WebKitURISchemeRequest* request, gpointer user_data) {
    const auto* assets = static_cast<const AssetProvider*>(user_data);
    const char* url_path = webkit_uri_scheme_request_get_path(request);
    const std::string path = request_path(url_path ? url_path : "");
    // With no provider, every path gets the 404 answer.
    auto content = assets ? assets->get(path) : std::nullopt;
    if (!content) {
        const std::string text = "not found: " + path;
        respond(request, 404, "text/plain", std::vector<std::uint8_t>(text.begin(), text.end()));
        return;
    }
    // The type is judged from the path and the content's bytes read as text. It is kept in a
    // string because respond takes a C string.
    const std::string type(mime_type(
        path, std::string_view(reinterpret_cast<const char*>(content->data()), content->size())));
    respond(request, 200, type.c_str(), std::move(*content));
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const AssetProvider* assets) {
    const std::string scheme(APP_SCHEME);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), &serve,
                                           const_cast<AssetProvider*>(assets), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace framework::gtk
