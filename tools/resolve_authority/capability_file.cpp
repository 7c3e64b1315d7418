/*
 * Turns the text of one capability file into a framework::Capability, and reports bad input as an
 * error message instead of throwing. The whole object is checked for unknown members before any
 * value is read. Then "identifier", the presence of "permissions" and "local" are checked in turn,
 * and the four list members are filled through string_list.
 */
#include <nlohmann/json.hpp>

#include "resolve.hpp"

namespace resolve {

namespace {

using nlohmann::json;

// An absent member gives an empty list, not an error. A present member must be an array whose
// items are all strings, and the first non-string item ends the parse with an error naming the
// member.
std::expected<std::vector<std::string>, std::string> string_list(const json& object,
                                                                 const char* member) {
    std::vector<std::string> items;
    if (!object.contains(member)) return items;
    const json& value = object.at(member);
    if (!value.is_array()) return std::unexpected(std::string(member) + " must be a list");
    for (const json& item : value) {
        if (!item.is_string()) return std::unexpected(std::string(member) + " must hold texts");
        items.push_back(item.get<std::string>());
    }
    return items;
}

}  // namespace

std::expected<framework::Capability, std::string> parse_capability(std::string_view json_text) {
    // Passing false disables exceptions, so malformed text becomes a discarded value that the next
    // line tests.
    const json document = json::parse(json_text, nullptr, false);
    if (document.is_discarded()) return std::unexpected("not valid JSON");
    if (!document.is_object()) return std::unexpected("a capability must be a JSON object");
    // Unknown members are caught before anything else is read. For example,
    // {"identifier":"x","permision":[]} fails with "unknown member permision", not with
    // "permissions are missing".
    for (const auto& [member, value] : document.items()) {
        static const std::vector<std::string> known = {"identifier", "windows", "webviews",
                                                       "permissions", "local", "remote_urls"};
        if (std::ranges::find(known, member) == known.end()) {
            return std::unexpected("unknown member " + member);
        }
    }
    framework::Capability capability;
    if (!document.contains("identifier") || !document["identifier"].is_string()) {
        return std::unexpected("identifier must be a text");
    }
    capability.identifier = document["identifier"].get<std::string>();
    // Only the member's presence is required here, so an empty list is accepted. Its type is
    // checked by string_list below.
    if (!document.contains("permissions")) return std::unexpected("permissions are missing");
    // When "local" is absent, capability.local keeps the default that framework::Capability gives
    // it.
    if (document.contains("local")) {
        if (!document["local"].is_boolean()) return std::unexpected("local must be true or false");
        capability.local = document["local"].get<bool>();
    }

    struct ListMember {
        const char* name;
        std::vector<std::string>* target;
    };
    // Each list is written through a pointer into capability. The first list that fails stops the
    // parse with that list's error.
    for (ListMember list : {ListMember{"windows", &capability.windows},
                            ListMember{"webviews", &capability.webviews},
                            ListMember{"permissions", &capability.permissions},
                            ListMember{"remote_urls", &capability.remote_urls}}) {
        auto items = string_list(document, list.name);
        if (!items) return std::unexpected(items.error());
        *list.target = std::move(*items);
    }
    return capability;
}

}  // namespace resolve
