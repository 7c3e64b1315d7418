/*
 * Judges a page call in a fixed order. An own command from the program's own page passes unchecked
 * unless checks_own_commands is set. Otherwise a denied entry refuses, and a missing allowed entry
 * refuses. Of the allowed grants, only those matching both the caller's origin and a label are
 * kept, and none left means refusal.
 */
#include "framework/access.hpp"

#include <algorithm>

namespace framework {

namespace {

bool origin_applies(const CommandGrant& grant, const CallSite& caller) {
    // Own pages depend only on local_origin; a remote page needs a URL pattern matching its
    // address, so empty remote_urls never match.
    if (caller.own_page) return grant.local_origin;
    return std::ranges::any_of(grant.remote_urls, [&](const std::string& pattern) {
        return pattern_matches(pattern, caller.remote_url);
    });
}

bool label_applies(const CommandGrant& grant, const CallSite& caller) {
    auto matches = [](const std::vector<std::string>& patterns, std::string_view label) {
        return std::ranges::any_of(
            patterns, [&](const std::string& pattern) { return pattern_matches(pattern, label); });
    };
    // Either a window or a web view pattern is enough; empty lists on both sides match nothing.
    return matches(grant.windows, caller.window) || matches(grant.webviews, caller.webview);
}

}  // namespace

Authority::Authority(PermissionManifests manifests, ResolvedAuthority resolved)
    : manifests_(std::move(manifests)), resolved_(std::move(resolved)) {}

Judgement Authority::judge(std::string_view command, const CallSite& caller) const {
    const bool plugin = is_plugin_command(command);
    if (!plugin && caller.own_page && !resolved_.checks_own_commands) {
        return {Verdict::own_command, {}};
    }
    // A default Judgement is refused, so a deny entry wins over any allow entry for the same name.
    if (resolved_.denied.contains(command)) return {};

    auto entry = resolved_.allowed.find(command);
    if (entry == resolved_.allowed.end()) return {};
    Judgement judgement{plugin ? Verdict::plugin_call : Verdict::own_command, {}};
    for (const CommandGrant& grant : entry->second) {
        if (origin_applies(grant, caller) && label_applies(grant, caller)) {
            judgement.grants.push_back(grant);
        }
    }
    if (judgement.grants.empty()) return {};
    return judgement;
}

bool is_plugin_command(std::string_view command) {
    return command.starts_with("plugin:");
}

std::string refusal_text(std::string_view command) {
    std::string text = "Command ";
    text += command;
    text += " not allowed by ACL";
    return text;
}

bool pattern_matches(std::string_view pattern, std::string_view text) {
    // Iterative glob with one back-tracking point: the last "*" seen absorbs one more character
    // whenever the rest fails to match.
    std::size_t p = 0, t = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // Example: pattern "a*c" on "abxc" fails at b and at x, each time letting the star
            // take one more character, then matches c and succeeds.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Trailing stars were skipped, so "main*" matches "main"; an empty pattern matches only empty
    // text.
    return p == pattern.size();
}

}  // namespace framework
