#pragma once
// The page files as the page packer compiled them in (generated source).

#include <span>

#include "context/asset_table.hpp"

namespace context::asset_data {

std::span<const AssetEntry> entries();
std::span<const framework::HashSource> global_hash_sources();

}  // namespace context::asset_data
