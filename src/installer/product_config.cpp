/*
 * Rewrites the product's JSON configuration: the text is checked for UTF-8, NUL bytes and nesting
 * depth before it is parsed, then the gateway's token authentication is kept or given a new token,
 * and the models and agents members are replaced by fixed provider records. The result is written
 * back indented by two spaces. Refusals come back as ConfigRefusal values, and json exceptions are
 * caught at the two public entry points. The same parsing serves reading back the stored gateway
 * token.
 */
#include "installer/product_config.hpp"

#include <array>
#include <cstdint>
#include <span>

#include <nlohmann/json.hpp>

#include "installer/services.hpp"
#include "installer/settings.hpp"
#include "platform/platform.hpp"
#include "text/hex.hpp"
#include "text/text.hpp"

namespace installer {
namespace {

using nlohmann::json;

inline constexpr std::string_view PROVIDER_ID = "deepseek";
inline constexpr std::string_view PROVIDER_API = "openai-completions";

struct ModelRecord {
    std::string_view id;
    std::string_view name;
    bool reasoning;
    double input_cost;
    double output_cost;
    double cache_read_cost;
    std::uint64_t context_window;
    std::uint64_t max_tokens;
    // deepseek-chat offers no reasoning effort at all, so its record leaves the member out.
    std::optional<bool> supports_reasoning_effort;
};

// The order matters: agents_value lists the fallbacks in table order.
inline constexpr std::array<ModelRecord, 4> DEEPSEEK_MODELS{{
    {"deepseek-v4-flash", "DeepSeek V4 Flash", true, 0.14, 0.28, 0.028, 1000000, 384000, true},
    {"deepseek-v4-pro", "DeepSeek V4 Pro", true, 1.74, 3.48, 0.145, 1000000, 384000, true},
    {"deepseek-chat", "DeepSeek Chat", false, 0.28, 0.42, 0.028, 131072, 8192, std::nullopt},
    {"deepseek-reasoner", "DeepSeek Reasoner", true, 0.28, 0.42, 0.028, 131072, 65536, false},
}};

std::string model_ref(std::string_view model_id) {
    std::string ref(PROVIDER_ID);
    ref += '/';
    ref += model_id;
    return ref;
}

json model_json(const ModelRecord& model) {
    json compat = json::object();
    // An empty optional leaves the key out of compat altogether, unlike false.
    if (model.supports_reasoning_effort) {
        compat["supportsReasoningEffort"] = *model.supports_reasoning_effort;
    }
    compat["supportsUsageInStreaming"] = true;
    compat["maxTokensField"] = "max_tokens";

    json record = json::object();
    record["id"] = model.id;
    record["name"] = model.name;
    record["reasoning"] = model.reasoning;
    record["input"] = json::array({"text"});
    record["cost"] = {
        {"input", model.input_cost},
        {"output", model.output_cost},
        {"cacheRead", model.cache_read_cost},
        {"cacheWrite", 0},  // an integer on purpose: written 0, not 0.0
    };
    record["contextWindow"] = model.context_window;
    record["maxTokens"] = model.max_tokens;
    record["compat"] = std::move(compat);
    record["api"] = PROVIDER_API;
    return record;
}

json models_value() {
    json records = json::array();
    for (const auto& model : DEEPSEEK_MODELS) records.push_back(model_json(model));
    json provider = {
        {"baseUrl", settings::MODEL_API_BASE_URL},
        {"api", PROVIDER_API},
        {"models", std::move(records)},
    };
    json providers = json::object();
    providers[std::string(PROVIDER_ID)] = std::move(provider);
    // The value is {"mode": "merge", "providers": {<provider id>: provider}}.
    return {{"mode", "merge"}, {"providers", std::move(providers)}};
}

json agents_value() {
    json fallbacks = json::array();
    json models = json::object();
    for (const auto& model : DEEPSEEK_MODELS) {
        const std::string ref = model_ref(model.id);
        models[ref] = json::object();
        // Every record except the primary becomes a fallback, so the list holds the three other
        // records in table order.
        if (model.id != "deepseek-v4-pro") fallbacks.push_back(ref);
    }
    // Only this entry gets an alias; the others stay empty objects.
    models[model_ref("deepseek-v4-flash")]["alias"] = "DeepSeek";
    json defaults = {
        {"model", {{"primary", model_ref("deepseek-v4-pro")}, {"fallbacks", std::move(fallbacks)}}},
        {"models", std::move(models)},
    };
    return {{"defaults", std::move(defaults)}};
}

// Checks syntax and nesting in one pass without building the document, so that a hostile depth is
// refused before any value exists.
class DepthCheck final : public nlohmann::json_sax<json> {
public:
    // Read after sax_parse fails, to tell a depth refusal from a syntax error.
    bool too_deep = false;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool key(string_t&) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    // Returning false stops the parse; too_deep stays false, so the caller reports not_json.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    std::size_t depth_ = 0;

    bool enter() {
        ++depth_;
        // Depth counts open containers: "[[1]]" reaches 2, and the first container opened beyond
        // MAX_CONFIG_DEPTH stops the parse at once.
        too_deep = depth_ > MAX_CONFIG_DEPTH;
        return !too_deep;
    }
    bool leave() {
        --depth_;
        return true;
    }
};

std::expected<json, ConfigRefusal> parse_document(std::string_view document) {
    if (!text::is_valid_utf8(document)) return std::unexpected(ConfigRefusal::not_utf8);
    // The reader would stop at a NUL and take what stands before it for the whole document, so
    // the bytes after it would be lost in the rewrite. No JSON text holds one.
    if (document.find('\0') != std::string_view::npos) return std::unexpected(ConfigRefusal::not_json);
    DepthCheck check;
    if (!json::sax_parse(document, &check)) {
        return std::unexpected(check.too_deep ? ConfigRefusal::too_deep : ConfigRefusal::not_json);
    }
    // The second pass builds the value with exceptions turned off; a discarded result means a
    // parse error.
    json parsed = json::parse(document, nullptr, false);
    if (parsed.is_discarded()) return std::unexpected(ConfigRefusal::not_json);
    return parsed;
}

bool is_object_or_null(const json& value) { return value.is_object() || value.is_null(); }

// The token of an existing token authentication, so that clients already paired keep working.
std::optional<std::string> kept_token(const json& gateway) {
    if (!gateway.is_object()) return std::nullopt;
    const auto auth = gateway.find("auth");
    if (auth == gateway.end() || !auth->is_object()) return std::nullopt;
    const auto mode = auth->find("mode");
    const auto token = auth->find("token");
    // The mode must be the JSON string "token"; any other value or type, or an empty or non-string
    // token, keeps nothing.
    if (mode == auth->end() || *mode != "token") return std::nullopt;
    if (token == auth->end() || !token->is_string() ||
        token->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    return token->get<std::string>();
}

std::expected<std::string, ConfigRefusal> rewrite(std::string_view document,
                                                  const TokenSource& new_token) {
    auto parsed = parse_document(document);
    if (!parsed) return std::unexpected(parsed.error());
    json& root = *parsed;
    // Only an object or a null document is accepted; a null root and a null gateway turn into
    // objects when members are assigned below.
    if (!is_object_or_null(root)) return std::unexpected(ConfigRefusal::wrong_kind);
    if (root.is_object()) {
        const auto gateway = root.find("gateway");
        if (gateway != root.end() && !is_object_or_null(*gateway)) {
            return std::unexpected(ConfigRefusal::wrong_kind);
        }
    }

    // operator[] creates the gateway member when it is absent.
    json& gateway = root["gateway"];
    std::optional<std::string> token = kept_token(gateway);
    // The source is asked only when the file has no usable token, so an existing token always wins
    // over a new one.
    if (!token) token = new_token();
    if (!token) return std::unexpected(ConfigRefusal::no_token);

    // The whole auth object is replaced, so any other member it had is dropped.
    gateway["auth"] = {{"mode", "token"}, {"token", std::move(*token)}};
    root["models"] = models_value();
    root["agents"] = agents_value();
    return root.dump(2);
}

}  // namespace

std::expected<std::string, ConfigRefusal> rewritten_config_text(std::string_view document,
                                                                const TokenSource& new_token) {
    try {
        return rewrite(document, new_token);
    } catch (const json::exception&) {
        // Any json exception from the rewrite, such as one from dump, ends as not_writable instead
        // of escaping.
        return std::unexpected(ConfigRefusal::not_writable);
    }
}

std::optional<std::string> gateway_token_in(std::string_view document) {
    try {
        const auto parsed = parse_document(document);
        // A document that parses but is not an object, or that lacks a gateway, yields no token.
        if (!parsed || !parsed->is_object()) return std::nullopt;
        const auto gateway = parsed->find("gateway");
        if (gateway == parsed->end()) return std::nullopt;
        return kept_token(*gateway);
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> stored_gateway_token() {
    const auto document = platform::read_file(product_dir() / CONFIG_FILE);
    if (!document) return std::nullopt;
    return gateway_token_in(*document);
}

std::optional<std::string> random_gateway_token() {
    std::array<std::byte, 32> bits{};
    if (!platform::random_bytes(bits)) return std::nullopt;
    // 32 random bytes give a token of 64 lowercase hex digits; a failing random source gives none,
    // and rewrite then refuses with no_token.
    return text::lower_hex(bits);
}

void rewrite_product_config(const std::optional<std::string>& earlier_token) {
    const Path config = product_dir() / CONFIG_FILE;
    const auto document = platform::read_file(config);
    // A missing or unreadable file, and any refusal below, leave the file untouched.
    if (!document) return;
    const auto text = rewritten_config_text(*document, [&]() -> std::optional<std::string> {
        // Consulted only when the file holds no token of its own: an earlier token is reused
        // before a random one is made.
        if (earlier_token) return earlier_token;
        return random_gateway_token();
    });
    if (!text) return;
    // write_file replaces the file through a new one: a failing write must not cost the user the
    // configuration the onboarding made.
    (void)platform::write_file(config, std::as_bytes(std::span(text->data(), text->size())),
                               platform::FileAccess::owner_only);
}

}  // namespace installer
