#pragma once
// The wizard's rewrite of the product's configuration file: the gateway's authentication, the
// model providers and the default agent models are set; every other part of the document stays.

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace installer {

// Why a document is left as it is.
enum class ConfigRefusal {
    not_utf8,      // the bytes are not valid UTF-8
    not_json,      // the text is not one JSON value
    too_deep,      // arrays and objects nest deeper than MAX_CONFIG_DEPTH
    wrong_kind,    // the top level, or its "gateway", is neither an object nor null
    no_token,      // a new gateway token was needed and none could be made
    not_writable,  // the new document could not be written out as text
};

// Deeper documents are refused: reading them is cheap, but writing them back recurses once per
// level and would exhaust the install thread's stack long before memory runs out.
inline constexpr std::size_t MAX_CONFIG_DEPTH = 512;

// A new gateway token (64 lower-case hex digits from 256 random bits), or none when the operating
// system's generator fails.
using TokenSource = std::function<std::optional<std::string>()>;

// The rewritten document as the text to store. The gateway token already in the document is kept
// when it uses token authentication with a non-empty token; only otherwise is `new_token` called.
std::expected<std::string, ConfigRefusal> rewritten_config_text(std::string_view document,
                                                                const TokenSource& new_token);

// 256 random bits from the operating system as 64 lower-case hex digits.
std::optional<std::string> random_gateway_token();

// The non-empty token of the document's gateway token authentication, or none (also for a
// document the rewrite would refuse).
std::optional<std::string> gateway_token_in(std::string_view document);
// The gateway token CONFIG_FILE in PRODUCT_DIR holds now. Read before the onboarding runs, since
// an onboarding may reset the gateway to no authentication, and the token must survive a re-run
// for the clients paired earlier.
std::optional<std::string> stored_gateway_token();

// Rewrites CONFIG_FILE in PRODUCT_DIR in place of the onboarding's version. A token in the
// onboarding's file wins; else `earlier_token` is kept; only without either is a new one made.
// Never fails the step: a missing, unreadable or unusable file is left untouched, and so is the
// old file when the new one cannot be stored. The stored file is readable by the user only, since
// it holds the token.
void rewrite_product_config(const std::optional<std::string>& earlier_token);

}  // namespace installer
