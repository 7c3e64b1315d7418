#pragma once
// What the program's capabilities (config/capabilities) allow, resolved when the program is built
// (generated source).

#include "framework/access.hpp"

namespace context {

framework::ResolvedAuthority resolved_authority();

}  // namespace context
