#include "framework/gtk/view_policy.hpp"

#include <cstdio>

#include "framework/app_scheme.hpp"

namespace framework::gtk {
namespace {

struct Policy {
    WebKitSecurityOrigin* first_origin;
};

bool same_origin(WebKitSecurityOrigin* a, WebKitSecurityOrigin* b) {
    return g_strcmp0(webkit_security_origin_get_protocol(a), webkit_security_origin_get_protocol(b)) == 0 &&
           g_strcmp0(webkit_security_origin_get_host(a), webkit_security_origin_get_host(b)) == 0 &&
           webkit_security_origin_get_port(a) == webkit_security_origin_get_port(b);
}

bool may_show(const Policy& policy, const char* uri) {
    if (is_own_page(uri)) return true;
    WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
    const bool same = same_origin(origin, policy.first_origin);
    webkit_security_origin_unref(origin);
    return same;
}

const char* request_uri(WebKitPolicyDecision* decision) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

bool is_about(const char* uri) { return g_strcmp0(g_uri_peek_scheme(uri), "about") == 0; }

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    const Policy& policy = *static_cast<const Policy*>(data);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            // An about: document comes with no response to judge, so it is refused here. WebKitGTK
            // quirk: a navigation action does not say which frame it is for, so frames cannot load
            // about:blank or about:srcdoc either.
            const char* uri = request_uri(decision);
            if (!is_about(uri)) return FALSE;
            std::fprintf(stderr, "webframe: refused a navigation to %s\n", uri);
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            std::fprintf(stderr, "webframe: refused a new window for %s\n", request_uri(decision));
            webkit_policy_decision_ignore(decision);
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            // Frames may navigate freely (see above) and the top document is judged here, by its
            // response, before it replaces the page.
            auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) return FALSE;
            const char* uri =
                webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response_decision));
            if (may_show(policy, uri)) return FALSE;
            std::fprintf(stderr, "webframe: refused a navigation to %s\n", uri);
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

// window.open asks for a new web view without a policy decision first.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
    std::fprintf(stderr, "webframe: refused a new window for %s\n",
                 webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    return nullptr;
}

// The default handler would show the engine's error page in place of the page; the page that asked
// for the load stays instead. A refused response and a load cut short by another are no news.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
    if (!g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) &&
        !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
        std::fprintf(stderr, "webframe: the page stays: loading %s failed: %s\n", uri, error->message);
    }
    return TRUE;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;
}

}  // namespace

void apply_view_policy(WebKitWebView* view, const std::string& first_address) {
    auto* policy = new Policy{webkit_security_origin_new_for_uri(first_address.c_str())};
    g_signal_connect_data(view, "decide-policy", G_CALLBACK(&on_decide_policy), policy,
                          [](gpointer data, GClosure*) {
                              auto* owned = static_cast<Policy*>(data);
                              webkit_security_origin_unref(owned->first_origin);
                              delete owned;
                          },
                          GConnectFlags{});
    g_signal_connect(view, "create", G_CALLBACK(&on_create), nullptr);
    g_signal_connect(view, "load-failed", G_CALLBACK(&on_load_failed), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(&on_context_menu), nullptr);
}

}  // namespace framework::gtk
