#pragma once
// The access list of a file that only the current user (and the system account, which Windows
// itself needs) may open: protected, so that nothing is inherited from the folder.

#include <expected>
#include <vector>
#include <windows.h>

#include "platform/platform.hpp"

namespace platform::windows {

class OwnerOnlyAccess {
public:
    static std::expected<OwnerOnlyAccess, Error> make();
    // For CreateFileW; valid while this object lives and is not moved.
    SECURITY_ATTRIBUTES* attributes() {
        attributes_ = {sizeof attributes_, &descriptor_, FALSE};
        return &attributes_;
    }

private:
    OwnerOnlyAccess() = default;
    // The descriptor points into the list's heap block, which a move of the vector keeps.
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace platform::windows
