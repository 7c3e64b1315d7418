#pragma once
// The application context: the compiled-in description that the framework runs the wizard from.

#include <expected>
#include <string>

#include "app_config/asset_table.hpp"
#include "framework/app_context.hpp"

namespace app_config {

// Makes the whole context from constants, moving the table in. Reads no file, registry value or
// environment variable. Fails when a constant URL or version does not parse; start-up reports
// that as its fatal error.
std::expected<framework::AppContext, std::string> build_app_context(AssetTable assets);

// The body of the context-creation thread: what it returns is the thread's result.
std::expected<framework::AppContext, std::string> app_context_thread_body(AssetTable assets);

}  // namespace app_config
