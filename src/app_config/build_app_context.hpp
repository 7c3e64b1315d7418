#pragma once
// The application context: the compiled-in description that the framework runs the wizard from.

#include "app_config/asset_table.hpp"
#include "framework/app_context.hpp"

namespace app_config {

// Makes the whole context from constants, moving the table in. Reads no file, registry value or
// environment variable. Throws std::runtime_error when a constant URL or version does not parse;
// the thread that runs it reports that as start-up's fatal error.
framework::AppContext build_app_context(AssetTable assets);

// The body of the context-creation thread: the context it returns is the thread's result.
framework::AppContext app_context_thread_body(AssetTable assets);

}  // namespace app_config
