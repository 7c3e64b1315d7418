// The yardstick for the wizard's start-up: the least a WebKitGTK program needs to show a 520 x 580
// frameless window with a one-line page from a custom scheme.

#include <cstring>
#include <webkit2/webkit2.h>

namespace {

// This background colour is what the start-up benchmark waits for at the window's top-left pixel.
constexpr const char* PAGE = "<!DOCTYPE html><body style=\"margin:0;background:#0f1117\"></body>";

void serve(WebKitURISchemeRequest* request, gpointer) {
    // The static PAGE buffer is used in place and lives as long as the program, so no destroy
    // function is given.
    GInputStream* stream = g_memory_input_stream_new_from_data(PAGE, static_cast<gssize>(std::strlen(PAGE)), nullptr);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(std::strlen(PAGE)));
    webkit_uri_scheme_response_set_content_type(response, "text/html");
    webkit_uri_scheme_request_finish_with_response(request, response);
    // Both references are dropped once the response has been handed to the request.
    g_object_unref(response);
    g_object_unref(stream);
}

}  // namespace

int main() {
    gtk_init(nullptr, nullptr);
    WebKitWebContext* context = webkit_web_context_get_default();
    // "app" matches the scheme of the URI loaded below.
    webkit_web_context_register_uri_scheme(context, "app", &serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Frameless, fixed-size and centred: the benchmark's probe pixel sits one pixel inside a
    // centred 520 x 580 window.
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    // The size is set on the view; the window takes its size from the view.
    gtk_widget_set_size_request(view, 520, 580);
    gtk_container_add(GTK_CONTAINER(window), view);
    // Closing the window quits gtk_main, so main returns and the process ends.
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "app://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
}
