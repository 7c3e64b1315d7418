/*
 * Builds a security descriptor whose protected DACL grants FILE_ALL_ACCESS to the process's user
 * and to the local system account only. make() reads the user's SID from the process token and
 * builds the system SID. It then sizes and fills the ACL inside the object's own byte vector and
 * attaches it to the descriptor. Any failing step returns that step's Windows error.
 */
#include "platform/windows/owner_access.hpp"

#include "platform/windows/handle.hpp"

namespace platform::windows {
namespace {

std::expected<std::vector<unsigned char>, Error> current_user_sid() {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return std::unexpected(last_os_error());
    const Handle token(raw);
    DWORD size = 0;
    // This first call is expected to fail; it only reports the buffer size TokenUser needs.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
        return std::unexpected(last_os_error());
    }
    // The SID lies inside `buffer`, so its bytes are copied out before the buffer is freed.
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const auto* begin = static_cast<const unsigned char*>(sid);
    return std::vector<unsigned char>(begin, begin + GetLengthSid(sid));
}

std::expected<std::vector<unsigned char>, Error> system_sid() {
    DWORD size = SECURITY_MAX_SID_SIZE;
    std::vector<unsigned char> sid(size);
    if (!CreateWellKnownSid(WinLocalSystemSid, nullptr, sid.data(), &size)) return std::unexpected(last_os_error());
    sid.resize(size);
    return sid;
}

}  // namespace

std::expected<OwnerOnlyAccess, Error> OwnerOnlyAccess::make() {
    OwnerOnlyAccess access;
    auto user = current_user_sid();
    if (!user) return std::unexpected(user.error());
    auto system = system_sid();
    if (!system) return std::unexpected(system.error());
    const auto ace_size = [](const std::vector<unsigned char>& sid) {
        // The ACE's final DWORD is where the SID begins, so that DWORD is swapped for the SID's
        // own length.
        return sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + sid.size();
    };
    // The total is rounded up to a multiple of four, as the ACL size requires; for example, 50
    // bytes becomes (50 + 3) & ~3 = 52.
    access.acl_.resize((sizeof(ACL) + ace_size(*user) + ace_size(*system) + 3) & ~std::size_t{3});
    auto* acl = reinterpret_cast<ACL*>(access.acl_.data());
    if (!InitializeAcl(acl, static_cast<DWORD>(access.acl_.size()), ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, user->data()) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, system->data()) ||
        !InitializeSecurityDescriptor(&access.descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&access.descriptor_, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&access.descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        return std::unexpected(last_os_error());
    }
    return access;
}

}  // namespace platform::windows
