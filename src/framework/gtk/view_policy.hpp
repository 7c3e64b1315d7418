#pragma once
// What a web view lets its page do beyond showing itself: the window stays on its own pages.
//
// No engine context menu (its Back, Forward and Reload would take the page away from under the
// user), no new windows, no top-level document from any origin but the program's own and that of
// the window's first page, and no about: document in any frame. A top-level load that fails leaves
// the page as it was, without the engine's error page. Every refusal and failure is reported on
// standard error.

#include <string>
#include <webkit2/webkit2.h>

namespace framework::gtk {

void apply_view_policy(WebKitWebView* view, const std::string& first_address);

}  // namespace framework::gtk
