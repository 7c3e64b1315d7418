#pragma once
// What the program's capabilities (config/capabilities) allow, resolved when the program is built
// (generated source).

#include "framework/access.hpp"

namespace app_config {

framework::ResolvedAuthority resolved_authority();

}  // namespace app_config
