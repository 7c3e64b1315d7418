#pragma once
// The configuration the simulated onboarding writes, the same on Linux and on Windows: the shape
// of what the product's own onboarding leaves for the rewrite.

#include <string_view>

namespace fake_tools {

inline constexpr std::string_view SAMPLE_CONFIG = R"({
  "agents": {
    "defaults": {
      "workspace": "~/.stelvane/workspace"
    }
  },
  "gateway": {
    "auth": {
      "mode": "none"
    },
    "mode": "local",
    "port": 18790
  },
  "wizard": {
    "lastRunMode": "local"
  }
}
)";

}  // namespace fake_tools
