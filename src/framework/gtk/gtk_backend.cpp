// The framework's window system on GTK 3 with WebKitGTK 4.1: one GtkWindow holding one
// WebKitWebView per window, one shared web context serving app:// from the asset provider.

#include <cstdio>
#include <map>
#include <memory>
#include <webkit2/webkit2.h>

#include "framework/backend.hpp"
#include "framework/data_folder.hpp"
#include "framework/gtk/app_scheme_handler.hpp"
#include "framework/gtk/channel_script.hpp"
#include "framework/gtk/view_policy.hpp"
#include "framework/open_windows.hpp"

namespace framework::gtk {
namespace {

// The handler name the channel script posts to; the same name is written out as the signal detail
// in create_window and must stay equal to it.
constexpr const char* MESSAGE_HANDLER = "webframe";

class GtkBackend;

// Per-window state that GTK and WebKit signal handlers receive as user data. It lives in a
// unique_ptr so its address stays fixed while the map changes.
struct WindowRecord {
    GtkBackend* backend;
    std::string label;
    GtkWidget* window;
    WebKitWebView* view;
};

class GtkBackend final : public Backend {
public:
    std::expected<void, std::string> start(BackendSetup setup) override {
        if (!gtk_init_check(nullptr, nullptr)) {
            return std::unexpected("failed to initialise GTK: cannot open the display");
        }
        setup_ = std::move(setup);
        if (auto made = make_data_folder(setup_.data_dir); !made) return std::unexpected(made.error());
        const std::string dir = setup_.data_dir.string();
        WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
            "base-data-directory", dir.c_str(), "base-cache-directory", dir.c_str(), nullptr);
        context_ = webkit_web_context_new_with_website_data_manager(data);
        // The context holds the data manager from here on, so the local reference is dropped.
        g_object_unref(data);
        register_app_scheme(context_, setup_.assets);
        return {};
    }

    // Queues at_start to run once, at high idle priority, as soon as the main loop is running,
    // then gives the thread to gtk_main. The heap copy of the function is deleted by the destroy
    // notify after its single run.
    [[noreturn]] void run(std::function<void()> at_start) override {
        auto* task = new std::function<void()>(std::move(at_start));
        g_idle_add_full(
            G_PRIORITY_HIGH_IDLE,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
        gtk_main();
        // Should gtk_main return, the process ends here with code 0 instead of returning, as
        // [[noreturn]] requires.
        end_process();
    }

    // Builds the content manager first. The channel scripts go into their own script world and
    // setup.start_scripts into the page's world, all injected into the top frame at document
    // start. Next come the view, the record and the message handler, then policy, settings, the
    // window's look and the first load. The record enters windows_ only at the end, so an early
    // failure leaves no entry. start must have run, since context_ is used.
    std::expected<void, std::string> create_window(const WindowSetup& setup) override {
        const WindowConfig& config = *setup.config;
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        for (std::string_view channel : GTK_CHANNEL_SCRIPTS) {
            const std::string source(channel);
            WebKitUserScript* script = webkit_user_script_new_for_world(
                source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, CHANNEL_WORLD, nullptr, nullptr);
            webkit_user_content_manager_add_script(content, script);
            webkit_user_script_unref(script);
        }
        for (const std::string& source : setup.start_scripts) {
            WebKitUserScript* script = webkit_user_script_new(
                source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
            webkit_user_content_manager_add_script(content, script);
            webkit_user_script_unref(script);
        }

        auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                                  "user-content-manager", content, nullptr));
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        auto record = std::make_unique<WindowRecord>(WindowRecord{this, config.label, window, view});

        // The record pointer is this handler's user data; on_destroy disconnects it before the
        // record is freed.
        g_signal_connect(content, "script-message-received::webframe", G_CALLBACK(&on_message),
                         record.get());
        if (!webkit_user_content_manager_register_script_message_handler_in_world(content, MESSAGE_HANDLER,
                                                                                  CHANNEL_WORLD)) {
            gtk_widget_destroy(window);
            g_object_unref(content);
            return std::unexpected("the web view refused the script message handler");
        }
        g_object_unref(content);  // the web view holds it from here on

        configure_view(view, config);
        // Later top-level documents are judged against the origin of setup.address, the page
        // loaded below.
        apply_view_policy(view, setup.address);
        configure_window(GTK_WINDOW(window), GTK_WIDGET(view), config, setup.icon);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        // destroy fires however the window goes, whether closed by its user or through
        // close_window, so the record is removed only there.
        g_signal_connect(window, "destroy", G_CALLBACK(&on_destroy), record.get());

        webkit_web_view_load_uri(view, setup.address.c_str());
        if (config.visible) {
            gtk_widget_show_all(window);
            if (config.focus) gtk_window_present(GTK_WINDOW(window));
        }
        // The unique_ptr moves into the map, but the WindowRecord itself stays put, so the
        // pointers given to the signals stay valid.
        windows_.emplace(config.label, std::move(record));
        return {};
    }

    // Closes the window as its user would. The record and label leave windows_ only later, in
    // on_destroy. An unknown label gives false.
    bool close_window(std::string_view label) override {
        const auto found = windows_.find(label);
        if (found == windows_.end()) return false;
        gtk_window_close(GTK_WINDOW(found->second->window));
        return true;
    }

    // Runs the script in the named window's view without waiting for or reading a result; an
    // unknown label is ignored. The explicit length means the script is not cut at a NUL.
    void evaluate_script(const std::string& webview_label, const std::string& script) override {
        const auto found = windows_.find(webview_label);
        if (found == windows_.end()) return;
        webkit_web_view_evaluate_javascript(found->second->view, script.c_str(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    }

    // Runs the task on the default main context. It runs at once if the caller already owns that
    // context, and otherwise is queued at default priority. The heap copy is deleted after its
    // single run.
    void post_to_main(std::function<void()> task) override {
        auto* owned = new std::function<void()>(std::move(task));
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

private:
    // JavaScript stays on unless the config disables it; the inspector stays off unless devtools
    // is set to true.
    static void configure_view(WebKitWebView* view, const WindowConfig& config) {
        WebKitSettings* settings = webkit_web_view_get_settings(view);
        webkit_settings_set_enable_javascript(settings, !config.javascript_disabled);
        webkit_settings_set_enable_developer_extras(settings, config.devtools.value_or(false));
        // WebKitGTK binds no zoom keys of its own, so zoom_hotkeys_enabled false needs nothing here.
    }

    static void configure_window(GtkWindow* window, GtkWidget* view, const WindowConfig& config,
                                 const Image& icon) {
        gtk_window_set_title(window, config.title.c_str());
        gtk_window_set_decorated(window, config.decorations);
        gtk_window_set_resizable(window, config.resizable);
        const int width = static_cast<int>(config.width);
        const int height = static_cast<int>(config.height);
        // GTK 3 quirk: a window that is not resizable ignores its default size and shrinks to its
        // content's size request, so the web view asks for the configured size instead.
        if (config.resizable) gtk_window_set_default_size(window, width, height);
        else gtk_widget_set_size_request(view, width, height);
        // center wins over an explicit position, and a position needs both x and y; otherwise
        // placement is left to GTK.
        if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
        else if (config.x && config.y) gtk_window_move(window, static_cast<int>(*config.x), static_cast<int>(*config.y));
        gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
        gtk_window_set_accept_focus(window, config.focusable);
        gtk_window_set_focus_on_map(window, config.focus);
        // An empty pixel buffer means no icon. Rows are width * 4 bytes of 8-bit RGBA with no
        // padding: a 32 by 32 icon has rows of 128 bytes and 4096 bytes in all.
        if (!icon.rgba.empty()) {
            // The pixels are constant data of the program, so the pixbuf refers to them in place.
            GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
                const_cast<guchar*>(icon.rgba.data()), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr);
            gtk_window_set_icon(window, pixbuf);
            // The window keeps its own reference to the pixbuf.
            g_object_unref(pixbuf);
        }
    }

    // Runs for each message the channel script posts in this window. A two-element array of
    // strings reaches setup_.on_message as the message text plus the sender's address; anything
    // else is reported on standard error and dropped.
    static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                           gpointer user_data) {
        auto* record = static_cast<WindowRecord*>(user_data);
        // The channel script posts [the sending document's address, the message text].
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        if (!jsc_value_is_array(value)) {
            std::fprintf(stderr, "webframe: dropped a page message that is not text\n");
            return;
        }
        // Both values are new references, released at the end whatever their type turns out to be.
        JSCValue* address = jsc_value_object_get_property_at_index(value, 0);
        JSCValue* message = jsc_value_object_get_property_at_index(value, 1);
        if (jsc_value_is_string(address) && jsc_value_is_string(message)) {
            char* address_text = jsc_value_to_string(address);
            // The text with its length: jsc_value_to_string would end it at a NUL, and what stands
            // before one can be a whole call that the bridge would then read as the message.
            GBytes* message_bytes = jsc_value_to_string_as_bytes(message);
            gsize length = 0;
            const auto* data = static_cast<const char*>(g_bytes_get_data(message_bytes, &length));
            // The window label is passed both as the window label and as the web view label, since
            // each window holds exactly one view.
            record->backend->setup_.on_message(record->label, record->label, std::string_view(data, length),
                                               address_text);
            g_bytes_unref(message_bytes);
            g_free(address_text);
        } else {
            std::fprintf(stderr, "webframe: dropped a page message that is not text\n");
        }
        g_object_unref(message);
        g_object_unref(address);
    }

    // Disconnects on_message first so no later message reaches the record once it is freed. Then
    // it erases the record and reports the closed label.
    static void on_destroy(GtkWidget*, gpointer user_data) {
        auto* record = static_cast<WindowRecord*>(user_data);
        GtkBackend& backend = *record->backend;
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(record->view),
                                             record);
        // Copied because the erase below frees the record that holds the label.
        const std::string label = record->label;
        backend.windows_.erase(label);
        // After the last window the process ends in here; the web process notices the closed
        // connection and ends by itself.
        backend.setup_.on_window_closed(label);
    }

    // Callbacks, assets and data folder from start; the static handlers reach them through
    // WindowRecord::backend.
    BackendSetup setup_;
    // The one web context for every window, made in start.
    WebKitWebContext* context_ = nullptr;
    // std::less<> lets lookups use a string_view label without building a string.
    std::map<std::string, std::unique_ptr<WindowRecord>, std::less<>> windows_;
};

}  // namespace
}  // namespace framework::gtk

namespace framework {

// Returns the GTK backend; nothing is initialised until start is called.
std::unique_ptr<Backend> make_platform_backend() { return std::make_unique<gtk::GtkBackend>(); }

}  // namespace framework
