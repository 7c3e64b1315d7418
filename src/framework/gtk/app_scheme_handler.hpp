#pragma once
// Serves the app:// scheme from the asset provider.

#include <webkit2/webkit2.h>

#include "framework/asset_provider.hpp"

namespace framework::gtk {

// Registers the scheme on `context` with the provider behind it (which must outlive the context).
// The scheme is also registered as secure and CORS-enabled: without both, WebKitGTK 2.46 and later
// refuse it for top-level loads and for module scripts with `crossorigin`.
void register_app_scheme(WebKitWebContext* context, const AssetProvider* assets);

}  // namespace framework::gtk
