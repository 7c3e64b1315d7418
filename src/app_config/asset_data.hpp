#pragma once
// The page files as the page packer compiled them in (generated source).

#include <span>

#include "app_config/asset_table.hpp"

namespace app_config::asset_data {

std::span<const AssetEntry> entries();
std::span<const framework::HashSource> global_hash_sources();

}  // namespace app_config::asset_data
