/*
 * Checks how framework::Authority judges a command name coming from a call site, which is a window
 * label, a webview label, whether the page is the program's own, and the page URL. The first tests
 * run the judge built from the program's real manifests and resolved capability. The others build
 * an Authority from hand-made ResolvedAuthority maps to pin down the general rules: denied grants
 * beat allowed ones, and only the grants whose window or webview pattern and origin fit the caller
 * are returned. The last two tests check the star-glob matcher and the plugin-command test on
 * their own.
 */
#include <gtest/gtest.h>

#include <string>

#include "app_config/manifests.hpp"
#include "app_config/resolved_authority.hpp"
#include "framework/access.hpp"

namespace {

using framework::CallSite;
using framework::Verdict;

// Built on the first call and shared by every test in this file, so the manifests and resolved
// capability are assembled only once.
const framework::Authority& program_authority() {
    static const framework::Authority authority(app_config::build_permission_manifests(),
                                                app_config::resolved_authority());
    return authority;
}

// Call sites are window label, webview label, own-page flag and page URL. OWN_OTHER differs from
// OWN_MAIN only in its labels, and REMOTE_MAIN differs only in being a remote page.
constexpr CallSite OWN_MAIN{"main", "main", true, ""};
constexpr CallSite OWN_OTHER{"other", "other", true, ""};
constexpr CallSite REMOTE_MAIN{"main", "main", false, "https://example.org/page"};

struct Case {
    std::string command;
    CallSite caller;
    Verdict verdict;
};

TEST(AccessJudgement, ProgramGrantsOwnCommandsAndCloseOfMainOnly) {
    // With the program's capability, any name without the plugin prefix from the own main page is
    // an own command, even one no handler knows. A plugin command passes only as the exact,
    // case-sensitive text plugin:window|close from window main, webview main, on its own page.
    // Remote pages get nothing.
    const Case cases[] = {
        {"get_status", OWN_MAIN, Verdict::own_command},
        {"start_install", OWN_MAIN, Verdict::own_command},
        {"launch_main_program", OWN_MAIN, Verdict::own_command},
        {"not_a_command", OWN_MAIN, Verdict::own_command},  // the handler answers "not found"
        {"plugin:window|close", OWN_MAIN, Verdict::plugin_call},
        {"plugin:window|minimize", OWN_MAIN, Verdict::refused},
        {"plugin:window|destroy", OWN_MAIN, Verdict::refused},
        {"plugin:window|set_title", OWN_MAIN, Verdict::refused},
        {"plugin:window|title", OWN_MAIN, Verdict::refused},
        {"plugin:resources|close", OWN_MAIN, Verdict::refused},
        {"plugin:event|listen", OWN_MAIN, Verdict::refused},
        {"plugin:image|new", OWN_MAIN, Verdict::refused},
        {"plugin:shell|open", OWN_MAIN, Verdict::refused},
        {"plugin:shell|execute", OWN_MAIN, Verdict::refused},
        {"plugin:window|Close", OWN_MAIN, Verdict::refused},
        {"plugin:window|close ", OWN_MAIN, Verdict::refused},
        {"plugin:window|close", OWN_OTHER, Verdict::refused},
        {"plugin:window|close", CallSite{"main2", "main", true, ""}, Verdict::refused},
        {"plugin:window|close", REMOTE_MAIN, Verdict::refused},
        {"get_status", REMOTE_MAIN, Verdict::refused},
        {"start_install", REMOTE_MAIN, Verdict::refused},
        {"launch_main_program", REMOTE_MAIN, Verdict::refused},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(program_authority().judge(c.command, c.caller).verdict, c.verdict)
            << c.command << " from " << c.caller.window << (c.caller.own_page ? " (own)" : " (remote)");
    }
}

TEST(AccessJudgement, AllowedCloseCarriesTheOneGrant) {
    // The one grant that lets close through: window main, no webview pattern, own origin, no
    // remote URLs.
    const auto judgement = program_authority().judge("plugin:window|close", OWN_MAIN);
    ASSERT_EQ(judgement.grants.size(), 1u);
    EXPECT_EQ(judgement.grants[0].windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(judgement.grants[0].webviews.empty());
    EXPECT_TRUE(judgement.grants[0].local_origin);
    EXPECT_TRUE(judgement.grants[0].remote_urls.empty());
}

TEST(AccessJudgement, RefusalNamesTheFullCommand) {
    // The refusal text embeds the whole command name, plugin prefix and all, between fixed words.
    EXPECT_EQ(framework::refusal_text("plugin:window|minimize"),
              "Command plugin:window|minimize not allowed by ACL");
    EXPECT_EQ(framework::refusal_text("get_status"), "Command get_status not allowed by ACL");
}

// Arguments follow CommandGrant's field order: window patterns, webview patterns, whether the own
// page qualifies, remote URL patterns.
framework::CommandGrant grant(std::vector<std::string> windows, std::vector<std::string> webviews,
                              bool local, std::vector<std::string> remote_urls = {}) {
    return {std::move(windows), std::move(webviews), local, std::move(remote_urls)};
}

TEST(AccessJudgement, GeneralRules) {
    framework::ResolvedAuthority resolved;
    // hide is allowed for main but denied for every window, so the deny decides.
    resolved.allowed["plugin:window|hide"] = {grant({"main"}, {}, true)};
    resolved.denied["plugin:window|hide"] = {grant({"*"}, {}, true)};
    // show names only webviews, so it is matched against the webview label: webview view-1 passes,
    // while a window labelled view-1 does not.
    resolved.allowed["plugin:window|show"] = {grant({}, {"view-*"}, true)};
    // Two grants for center. The first covers only main, and only from remote URLs under
    // example.org subdomains. The second covers any window starting with w, but only from the own
    // page. Tracing: work on its own page fits the second grant. Work from a remote URL fits
    // neither, since the first needs window main and the second needs the own page.
    resolved.allowed["plugin:window|center"] = {
        grant({"main"}, {}, false, {"https://*.example.org/*"}), grant({"w*"}, {}, true)};
    const framework::Authority authority({}, resolved);

    const Case cases[] = {
        {"plugin:window|hide", OWN_MAIN, Verdict::refused},  // denied wins over allowed
        {"plugin:window|show", CallSite{"main", "view-1", true, ""}, Verdict::plugin_call},
        {"plugin:window|show", CallSite{"view-1", "main", true, ""}, Verdict::refused},
        {"plugin:window|center", CallSite{"main", "x", false, "https://a.example.org/p"},
         Verdict::plugin_call},
        {"plugin:window|center", CallSite{"main", "x", false, "https://example.com/p"},
         Verdict::refused},
        {"plugin:window|center", CallSite{"main", "x", true, ""}, Verdict::refused},
        {"plugin:window|center", CallSite{"work", "x", true, ""}, Verdict::plugin_call},
        {"plugin:window|center", CallSite{"work", "x", false, "https://a.example.org/p"},
         Verdict::refused},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(authority.judge(c.command, c.caller).verdict, c.verdict)
            << c.command << " from " << c.caller.window << "/" << c.caller.webview;
    }
    // Of the two center grants, only the one the caller fits comes back with the verdict.
    EXPECT_EQ(authority.judge("plugin:window|center", CallSite{"work", "x", true, ""}).grants,
              std::vector<framework::CommandGrant>{grant({"w*"}, {}, true)})
        << "only the grants that apply";
}

TEST(AccessJudgement, OwnCommandsNeedGrantsWhenTheProgramChecksThem) {
    framework::ResolvedAuthority resolved;
    // With checks_own_commands set, a non-plugin command needs a fitting grant like any plugin
    // call. get_status from main passes with its grant, start_install has no grant, and window
    // other does not match main.
    resolved.checks_own_commands = true;
    resolved.allowed["get_status"] = {grant({"main"}, {}, true)};
    const framework::Authority authority({}, resolved);
    const auto allowed = authority.judge("get_status", OWN_MAIN);
    EXPECT_EQ(allowed.verdict, Verdict::own_command);
    EXPECT_EQ(allowed.grants.size(), 1u);
    EXPECT_EQ(authority.judge("start_install", OWN_MAIN).verdict, Verdict::refused);
    EXPECT_EQ(authority.judge("get_status", OWN_OTHER).verdict, Verdict::refused);
}

TEST(AccessPatterns, ExactTextOrStarGlob) {
    struct Pattern {
        std::string_view pattern, text;
        bool matches;
    };
    // Patterns match the whole text case-sensitively, and a star matches any run, the empty one
    // included. Tracing a*b*c on acb: after a, the only b is the last letter, which leaves no c to
    // end on, so it fails.
    const Pattern cases[] = {
        {"main", "main", true},      {"main", "Main", false},   {"main", "main2", false},
        {"main", "mai", false},      {"", "", true},            {"", "main", false},
        {"*", "", true},             {"*", "anything", true},   {"m*", "main", true},
        {"m*", "xmain", false},      {"*n", "main", true},      {"*a*", "main", true},
        {"a*b*c", "abbbc", true},    {"a*b*c", "acb", false},   {"a**", "a", true},
        {"https://*.org/*", "https://x.y.org/p/q", true},
        {"https://*.org/*", "https://x.y.com/p", false},
    };
    for (const Pattern& c : cases) {
        EXPECT_EQ(framework::pattern_matches(c.pattern, c.text), c.matches)
            << c.pattern << " ~ " << c.text;
    }
}

TEST(AccessPatterns, PluginCommandsAreNamesStartingWithPlugin) {
    // Only the exact lowercase prefix at the very start counts: a capitalised prefix or a leading
    // extra letter does not.
    EXPECT_TRUE(framework::is_plugin_command("plugin:window|close"));
    EXPECT_TRUE(framework::is_plugin_command("plugin:shell|open"));
    EXPECT_FALSE(framework::is_plugin_command("get_status"));
    EXPECT_FALSE(framework::is_plugin_command("Plugin:window|close"));
    EXPECT_FALSE(framework::is_plugin_command("xplugin:window|close"));
}

}  // namespace
