#pragma once
// Access control for page calls. Plugins describe their rights in permission manifests;
// capabilities grant permissions to windows and are resolved when the program is built into a
// ResolvedAuthority; the Authority judges every page call against it before any handler runs.
//
// The Authority is immutable once built and always gives the same answer; the command bridge still
// judges under a lock of its own, held for the look-up only (its policy, not a need of the
// Authority).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/page_call.hpp"

namespace framework {

// One grantable right. Each of our permissions names exactly one command, allowed or denied.
struct Permission {
    std::string identifier;
    std::vector<std::string> commands_allowed;
    std::vector<std::string> commands_denied;
    std::vector<std::string> scope_allowed;          // scope entries as JSON texts
    std::vector<std::string> scope_denied;           // scope entries as JSON texts
    std::optional<std::vector<std::string>> platforms;  // absent: every platform
    std::optional<std::string> description;
    std::optional<std::uint64_t> version;            // positive when present

    bool operator==(const Permission&) const = default;
};

// A named list of permission identifiers. Members name permissions of the same manifest unless
// they are qualified ("<manifest key>:<identifier>").
struct PermissionSet {
    std::string identifier;
    std::string description;
    std::vector<std::string> permissions;

    bool operator==(const PermissionSet&) const = default;
};

// The access-control description of one plugin.
struct PermissionManifest {
    std::optional<PermissionSet> default_set;
    std::map<std::string, Permission> permissions;
    std::map<std::string, PermissionSet> permission_sets;
    std::optional<std::string> global_scope_schema;  // JSON text

    bool operator==(const PermissionManifest&) const = default;
};

// Manifest key ("core:window", "shell", ...) to manifest, in key order.
using PermissionManifests = std::map<std::string, PermissionManifest>;

// One grant of permissions to windows, as written in a capability file.
struct Capability {
    std::string identifier;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    std::vector<std::string> permissions;  // qualified permission or set identifiers
    bool local = true;                     // applies to the program's own pages
    std::vector<std::string> remote_urls;  // remote page address patterns it also applies to

    bool operator==(const Capability&) const = default;
};

// Resolved scope entries, as JSON texts.
struct ResolvedScope {
    std::vector<std::string> allow;
    std::vector<std::string> deny;

    bool operator==(const ResolvedScope&) const = default;
};

// CommandGrant (page_call.hpp) has no comparison of its own; records holding grants need one.
inline bool operator==(const CommandGrant& a, const CommandGrant& b) {
    return a.windows == b.windows && a.webviews == b.webviews &&
           a.local_origin == b.local_origin && a.remote_urls == b.remote_urls;
}

// The transparent comparator lets a look-up by string_view run without building a string.
using GrantMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

// What the program's capabilities allow and deny, keyed by full command name.
struct ResolvedAuthority {
    GrantMap allowed;
    GrantMap denied;
    std::map<std::string, ResolvedScope, std::less<>> command_scopes;  // by full command name
    std::map<std::string, ResolvedScope, std::less<>> global_scopes;   // by plugin name
    bool checks_own_commands = false;  // true: the program's own commands need grants too

    bool operator==(const ResolvedAuthority&) const = default;
};

// Where a page call comes from.
struct CallSite {
    std::string_view window;  // label of the calling window
    std::string_view webview;  // label of the calling web view
    bool own_page = true;  // true: the program's own pages (app://); false: a remote page
    std::string_view remote_url;  // the remote page's address when own_page is false
};

enum class Verdict {
    own_command,  // hand the call to the program's own command handler
    plugin_call,  // hand the call to its plugin, with the grants that applied
    refused,      // reject the call with refusal_text(command); no handler runs
};

struct Judgement {
    Verdict verdict = Verdict::refused;
    std::vector<CommandGrant> grants;  // the grants that applied (may be empty for own commands)
};

class Authority {
public:
    Authority(PermissionManifests manifests, ResolvedAuthority resolved);

    // `command` is the full command name exactly as the page sent it.
    Judgement judge(std::string_view command, const CallSite& caller) const;

    const PermissionManifests& manifests() const { return manifests_; }
    const ResolvedAuthority& resolved() const { return resolved_; }

    bool operator==(const Authority&) const = default;

private:
    PermissionManifests manifests_;
    ResolvedAuthority resolved_;
};

// A name starting with "plugin:" ("plugin:<plugin>|<command>") is a plugin command; any other
// name is one of the program's own commands.
bool is_plugin_command(std::string_view command);

// The text a refused call is rejected with: "Command <command> not allowed by ACL".
std::string refusal_text(std::string_view command);

// Label and address patterns: exact text, where each "*" stands for any run of characters.
bool pattern_matches(std::string_view pattern, std::string_view text);

}  // namespace framework
