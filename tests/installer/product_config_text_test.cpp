// The configuration rewrite as a function from document text to new text.

#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "installer/product_config.hpp"

namespace {

using namespace std::string_literals;

using installer::ConfigRefusal;
using installer::rewritten_config_text;
using nlohmann::json;

// Sixty-four hex digits returned by the token maker in most tests. This keeps the output bytes
// fixed, so they can be compared with the golden files.
const std::string FIXED_TOKEN = "0f1e2d3c4b5a69788796a5b4c3d2e1f00112233445566778899aabbccddeeff";

// Reads a golden file as raw bytes from the folder that INSTALLER_GOLDEN_DIR names. A file that
// cannot be opened records a failure and yields empty text.
std::string golden(const std::string& name) {
    std::ifstream in(std::string(INSTALLER_GOLDEN_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A token maker that always succeeds, passed wherever rewritten_config_text expects a callable
// that returns an optional token.
std::optional<std::string> fixed_token() { return FIXED_TOKEN; }

struct GoldenCase {
    const char* input;
    const char* expected;
    friend void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.input; }
};

class GoldenRewrite : public testing::TestWithParam<GoldenCase> {};

// The whole rewritten text is compared with the expected file, so indentation, member order and
// the spelling of numbers all count. A null document yields the same output as an empty object.
TEST_P(GoldenRewrite, GivesTheExpectedBytes) {
    const auto result = rewritten_config_text(golden(GetParam().input), fixed_token);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, golden(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Documents, GoldenRewrite,
    testing::Values(GoldenCase{"empty_object.in.json", "empty_object.out.json"},
                    GoldenCase{"null_document.in.json", "empty_object.out.json"},
                    GoldenCase{"second_provider.in.json", "second_provider.out.json"},
                    GoldenCase{"gateway_members.in.json", "gateway_members.out.json"},
                    GoldenCase{"unsorted_compact.in.json", "unsorted_compact.out.json"},
                    GoldenCase{"kept_token.in.json", "kept_token.out.json"}));

// Rewrites with the fixed token and parses the result. On a refusal it records a failure and
// returns a null json value.
json rewritten(const std::string& document) {
    const auto result = rewritten_config_text(document, fixed_token);
    EXPECT_TRUE(result.has_value()) << document;
    return result ? json::parse(*result) : json();
}

// Each member is found by its indented opening line in the raw text, so the check is on byte
// order: agents, then gateway, then models. The parsed document has exactly these three members,
// and gateway holds only the one member the rewrite adds.
TEST(ConfigRewrite, TopLevelHoldsTheThreeMembersInByteOrder) {
    const auto text = rewritten_config_text("{}", fixed_token);
    ASSERT_TRUE(text.has_value());
    const auto agents = text->find("\n  \"agents\": {");
    const auto gateway = text->find("\n  \"gateway\": {");
    const auto models = text->find("\n  \"models\": {");
    ASSERT_NE(models, std::string::npos);
    EXPECT_LT(agents, gateway);
    EXPECT_LT(gateway, models);
    const json doc = json::parse(*text);
    EXPECT_EQ(doc.size(), 3u);
    EXPECT_EQ(doc["gateway"].size(), 1u);
}

// Number kinds are checked as nlohmann types them. cacheWrite must be an integer and never a
// float, input cost a float, and the window and token limits unsigned. There are four records
// under a single provider, and the third has the id and compat members shown.
TEST(ConfigRewrite, ModelRecordsHaveExactKindsAndMembers) {
    const json doc = rewritten("{}");
    const json& models = doc["models"]["providers"]["deepseek"]["models"];
    ASSERT_EQ(models.size(), 4u);
    for (const json& record : models) {
        EXPECT_TRUE(record["cost"]["cacheWrite"].is_number_integer()) << record["id"];
        EXPECT_FALSE(record["cost"]["cacheWrite"].is_number_float()) << record["id"];
        EXPECT_TRUE(record["cost"]["input"].is_number_float());
        EXPECT_TRUE(record["contextWindow"].is_number_unsigned());
        EXPECT_TRUE(record["maxTokens"].is_number_unsigned());
    }
    EXPECT_EQ(models[2]["id"], "deepseek-chat");
    EXPECT_EQ(models[2]["compat"], json::parse(R"({"maxTokensField": "max_tokens",
                                                    "supportsUsageInStreaming": true})"));
    EXPECT_EQ(doc["models"]["providers"].size(), 1u);
}

// A first byte of '{' rules out a byte order mark, and a last byte of '}' rules out a final line
// feed.
TEST(ConfigRewrite, OutputHasNoByteOrderMarkAndNoFinalLineFeed) {
    const auto text = rewritten_config_text("{}", fixed_token);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->front(), '{');
    EXPECT_EQ(text->back(), '}');
}

// Counts the exact text of a zero followed by a comma and line feed. Four matches, one per model
// record, show the zero is written without a decimal point. Restarting the search at at + 1 counts
// each match once.
TEST(ConfigRewrite, CacheWriteIsWrittenAsPlainZero) {
    const auto text = rewritten_config_text("{}", fixed_token);
    ASSERT_TRUE(text.has_value());
    std::size_t count = 0;
    for (auto at = text->find("\"cacheWrite\": 0,\n"); at != std::string::npos;
         at = text->find("\"cacheWrite\": 0,\n", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 4u);
}

struct TokenCase {
    const char* name;
    const char* document;
    bool keeps_token;
    friend void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }
};

class GatewayToken : public testing::TestWithParam<TokenCase> {};

// The lambda counts requests for a new token: zero when the token is kept, otherwise exactly one.
// In every case auth ends as mode "token" with just these two members, so extra members such as
// "x" are dropped.
TEST_P(GatewayToken, IsKeptOnlyFromNonEmptyTokenAuthentication) {
    int new_tokens = 0;
    const auto result = rewritten_config_text(GetParam().document, [&] {
        ++new_tokens;
        return std::optional<std::string>(FIXED_TOKEN);
    });
    ASSERT_TRUE(result.has_value());
    const json auth = json::parse(*result)["gateway"]["auth"];
    const std::string expected = GetParam().keeps_token ? "kept-token" : FIXED_TOKEN;
    EXPECT_EQ(auth, json({{"mode", "token"}, {"token", expected}}));
    EXPECT_EQ(new_tokens, GetParam().keeps_token ? 0 : 1);
}

// Only a non-empty text token under gateway.auth with mode "token" is kept. A numeric token,
// another mode, a non-object auth, or a token placed elsewhere in the document all lead to a new
// token.
INSTANTIATE_TEST_SUITE_P(
    Auth, GatewayToken,
    testing::Values(
        TokenCase{"token", R"({"gateway":{"auth":{"mode":"token","token":"kept-token"}}})", true},
        TokenCase{"token_with_more",
                  R"({"gateway":{"auth":{"mode":"token","token":"kept-token","x":1}}})", true},
        TokenCase{"empty_token", R"({"gateway":{"auth":{"mode":"token","token":""}}})", false},
        TokenCase{"number_token", R"({"gateway":{"auth":{"mode":"token","token":7}}})", false},
        TokenCase{"no_token", R"({"gateway":{"auth":{"mode":"token"}}})", false},
        TokenCase{"mode_none", R"({"gateway":{"auth":{"mode":"none","token":"kept-token"}}})",
                  false},
        TokenCase{"mode_password",
                  R"({"gateway":{"auth":{"mode":"password","token":"kept-token"}}})", false},
        TokenCase{"auth_text", R"({"gateway":{"auth":"kept-token"}})", false},
        TokenCase{"auth_array", R"({"gateway":{"auth":["token","kept-token"]}})", false},
        TokenCase{"token_elsewhere", R"({"token":"kept-token","gateway":{"token":"kept-token"}})",
                  false},
        TokenCase{"no_gateway", R"({})", false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The outer object plus depth - 1 nested arrays make a document depth levels deep. For example,
// nested(3) gives {"deep":[[]]}. depth must be at least 1.
std::string nested(std::size_t depth) {
    return R"({"deep":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

struct RefusalCase {
    const char* name;
    std::string document;
    ConfigRefusal refusal;
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class Refusal : public testing::TestWithParam<RefusalCase> {};

// A refused document must report its reason and must never have asked for a token, so the refusal
// is decided before any token is drawn.
TEST_P(Refusal, LeavesTheDocumentAlone) {
    bool asked_for_token = false;
    const auto result = rewritten_config_text(GetParam().document, [&] {
        asked_for_token = true;
        return std::optional<std::string>(FIXED_TOKEN);
    });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), GetParam().refusal);
    EXPECT_FALSE(asked_for_token);
}

// Bytes that are not UTF-8, including the overlong form, give not_utf8. Anything other than
// exactly one JSON value gives not_json: empty or blank text, a comment, a trailing comma, or any
// NUL byte. A top level or gateway that is not an object gives wrong_kind. Nesting past
// MAX_CONFIG_DEPTH gives too_deep, even when the text is also unclosed. The s suffix keeps the
// bytes after each NUL.
INSTANTIATE_TEST_SUITE_P(
    Documents, Refusal,
    testing::Values(
        RefusalCase{"invalid_utf8_in_text", "{\"a\":\"\xff\"}", ConfigRefusal::not_utf8},
        RefusalCase{"overlong_utf8", "{\"a\":\"\xc0\xaf\"}", ConfigRefusal::not_utf8},
        RefusalCase{"empty", "", ConfigRefusal::not_json},
        RefusalCase{"blank", " \n", ConfigRefusal::not_json},
        RefusalCase{"unclosed", "{\"a\":1", ConfigRefusal::not_json},
        RefusalCase{"two_values", "{} {}", ConfigRefusal::not_json},
        RefusalCase{"trailing_comma", "{\"a\":[1,]}", ConfigRefusal::not_json},
        RefusalCase{"comment", "{} // note", ConfigRefusal::not_json},
        RefusalCase{"array", "[]", ConfigRefusal::wrong_kind},
        RefusalCase{"text", "\"x\"", ConfigRefusal::wrong_kind},
        RefusalCase{"number", "3", ConfigRefusal::wrong_kind},
        RefusalCase{"flag", "true", ConfigRefusal::wrong_kind},
        RefusalCase{"gateway_array", R"({"gateway":[]})", ConfigRefusal::wrong_kind},
        RefusalCase{"gateway_text", R"({"gateway":"x"})", ConfigRefusal::wrong_kind},
        RefusalCase{"gateway_number", R"({"gateway":1})", ConfigRefusal::wrong_kind},
        RefusalCase{"gateway_flag", R"({"gateway":false})", ConfigRefusal::wrong_kind},
        RefusalCase{"one_level_too_deep", nested(installer::MAX_CONFIG_DEPTH + 1),
                    ConfigRefusal::too_deep},
        RefusalCase{"hundred_thousand_deep", nested(100000), ConfigRefusal::too_deep},
        RefusalCase{"deep_and_unclosed", std::string(100000, '['), ConfigRefusal::too_deep},
        // The reader would stop at the NUL and the bytes after it would be lost.
        RefusalCase{"nul_between_values", "{\"gateway\":{}}\0{\"backup\":1}"s,
                    ConfigRefusal::not_json},
        RefusalCase{"nul_at_the_end", "{}\0"s, ConfigRefusal::not_json},
        RefusalCase{"nul_at_the_front", "\0{}"s, ConfigRefusal::not_json},
        RefusalCase{"nul_in_a_text", "{\"a\":\"x\0y\"}"s, ConfigRefusal::not_json}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Together with one_level_too_deep this pins the limit: exactly MAX_CONFIG_DEPTH levels is still
// accepted.
TEST(ConfigRewrite, AcceptsTheDeepestAllowedDocument) {
    const json doc = rewritten(nested(installer::MAX_CONFIG_DEPTH));
    EXPECT_TRUE(doc.contains("deep"));
}

// When a new token is needed and the token maker returns an empty optional, the rewrite refuses
// with no_token.
TEST(ConfigRewrite, RefusesWhenNoTokenCanBeMade) {
    const auto result = rewritten_config_text("{}", [] { return std::optional<std::string>(); });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), ConfigRefusal::no_token);
}

// Both draws must succeed, each must be 64 lower-case hex digits, and the two must differ.
TEST(GatewayTokenSource, GivesDistinctLowerCaseHexOf256Bits) {
    const auto first = installer::random_gateway_token();
    const auto second = installer::random_gateway_token();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->size(), 64u);
    EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(*first, *second);
}

TEST(GatewayTokenSource, EveryDigitCarriesBitsOfItsOwn) {
    // Were only half the bytes or half the nibbles drawn, some digit would be constant, or equal
    // to another digit, in every token. For 256 random bits the chance that two digits agree in
    // all of 200 tokens is 16^-200.
    constexpr int TOKENS = 200;
    std::vector<std::string> tokens;
    for (int i = 0; i < TOKENS; ++i) tokens.push_back(installer::random_gateway_token().value());
    // Every one of the 64 positions must change across the 200 tokens. Every pair of positions
    // must also differ in at least one token.
    for (std::size_t a = 0; a < 64; ++a) {
        bool varies = false;
        for (const auto& token : tokens) varies = varies || token[a] != tokens[0][a];
        EXPECT_TRUE(varies) << "digit " << a << " is the same in every token";
        for (std::size_t b = a + 1; b < 64; ++b) {
            bool differ = false;
            for (const auto& token : tokens) differ = differ || token[a] != token[b];
            EXPECT_TRUE(differ) << "digits " << a << " and " << b << " agree in every token";
        }
    }
}

// Applies to raw text the same keep rule as GatewayToken. It gives nothing for non-token modes,
// empty tokens, a non-object gateway, an array, text that is not JSON, or a trailing NUL.
TEST(GatewayTokenIn, FindsOnlyANonEmptyTokenOfTokenAuthentication) {
    using installer::gateway_token_in;
    EXPECT_EQ(gateway_token_in(R"({"gateway":{"auth":{"mode":"token","token":"t1"}}})"), "t1");
    EXPECT_EQ(gateway_token_in(R"({"gateway":{"auth":{"mode":"none","token":"t1"}}})"), std::nullopt);
    EXPECT_EQ(gateway_token_in(R"({"gateway":{"auth":{"mode":"token","token":""}}})"), std::nullopt);
    EXPECT_EQ(gateway_token_in(R"({"gateway":"t1"})"), std::nullopt);
    EXPECT_EQ(gateway_token_in("[]"), std::nullopt);
    EXPECT_EQ(gateway_token_in("not json"), std::nullopt);
    EXPECT_EQ(gateway_token_in("{\"gateway\":{\"auth\":{\"mode\":\"token\",\"token\":\"t1\"}}}\0"s),
              std::nullopt);
}

}  // namespace
