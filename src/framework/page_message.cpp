#include "framework/page_message.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "text/text.hpp"

namespace framework {
namespace {

using nlohmann::json;

// The top-level members that this reader gives meaning to. A repeated one has no one reading (the
// scan below keeps the last value of the kind it wants, the document tree the last of any kind),
// so a message that repeats one is never run.
constexpr std::array<std::string_view, 4> MEMBERS{"id", "document", "cmd", "args"};

// One pass with the library's iterative parser that builds nothing: the nesting depth, and the
// top-level members that say which call this is and where its answer goes. It reads on past a
// hostile depth, so that members after it are seen too.
class MessageScan final : public nlohmann::json_sax<json> {
public:
    bool object = false;
    bool too_deep = false;
    std::optional<std::uint64_t> id;
    std::optional<std::string> document;
    std::optional<std::string> command;
    std::array<std::size_t, MEMBERS.size()> seen{};  // how often each of MEMBERS stands
    std::optional<std::string_view> first_repeated;   // in the order of the text

    bool repeats(std::string_view name) const {
        for (std::size_t i = 0; i < MEMBERS.size(); ++i) {
            if (MEMBERS[i] == name) return seen[i] > 1;
        }
        return false;
    }

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t value) override {
        if (at_member("id")) id = value;
        return true;
    }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t& value) override {
        if (at_member("cmd")) command = value;
        if (at_member("document") && !value.empty() && value.size() <= MAX_DOCUMENT_TOKEN) {
            document = value;
        }
        return true;
    }
    bool binary(binary_t&) override { return true; }
    bool key(string_t& name) override {
        if (depth_ != 1) return true;
        for (std::size_t i = 0; i < MEMBERS.size(); ++i) {
            if (MEMBERS[i] == name && ++seen[i] == 2 && !first_repeated) first_repeated = MEMBERS[i];
        }
        key_ = std::move(name);
        return true;
    }
    bool start_object(std::size_t) override {
        if (depth_ == 0) object = true;
        return enter();
    }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool at_member(std::string_view name) const { return object && depth_ == 1 && key_ == name; }
    bool enter() {
        if (++depth_ > MAX_MESSAGE_DEPTH) too_deep = true;
        return true;
    }
    bool leave() {
        --depth_;
        return true;
    }

    std::size_t depth_ = 0;
    std::string key_;
};

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The UTF-16 unit of a "\uXXXX" escape at `at`, or none.
std::optional<unsigned> escape_at(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    unsigned unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        if (!is_hex(text[i])) return std::nullopt;
        const char c = text[i];
        const unsigned digit = c <= '9' ? unsigned(c - '0') : (unsigned(c | 0x20) - 'a' + 10);
        unit = unit * 16 + digit;
    }
    return unit;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The message with what the parser refuses for its encoding alone mended: bytes that are not UTF-8
// become U+FFFD, and so do lone surrogate escapes, which JSON.stringify writes for a string
// holding half a surrogate pair.
std::string mend_encoding(std::string_view message) {
    const std::string text = text::utf8_lossy(message);
    std::string mended;
    mended.reserve(text.size());
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') in_string = !in_string;
        if (!in_string || c != '\\' || i + 1 == text.size()) {
            mended += c;
            continue;
        }
        const std::optional<unsigned> unit = escape_at(text, i);
        if (!unit || (*unit < 0xD800 || *unit > 0xDFFF)) {
            // Any other escape, copied with the character after the backslash.
            mended.append(text, i, 2);
            ++i;
            continue;
        }
        const std::optional<unsigned> next = escape_at(text, i + 6);
        if (is_high_surrogate(*unit) && next && is_low_surrogate(*next)) {
            mended.append(text, i, 12);
            i += 11;
            continue;
        }
        mended += "\\ufffd";
        i += 5;
    }
    return mended;
}

void take_members(PageMessage& message, MessageScan& scan) {
    message.json = true;
    message.id = scan.id;
    message.document = std::move(scan.document);
    message.command = std::move(scan.command);
    if (!scan.first_repeated) return;
    // A repeated id or token has no one reading, so no answer could be sure to reach the call
    // that the page meant; settling another call of the page instead would be worse than none.
    for (const std::string_view address : {"id", "document"}) {
        if (scan.repeats(address)) {
            message.repeated_address = std::string(address);
            message.id.reset();
            message.document.reset();
            return;
        }
    }
    message.rejection = "Invalid page call: the message repeats the member \"" + std::string(*scan.first_repeated) + "\"";
}

}  // namespace

PageMessage read_page_message(std::string_view text) {
    PageMessage message;
    // The parser would stop at a NUL and take what stands before it for the whole message, so
    // bytes after it would go unjudged. No JSON text holds one.
    if (text.find('\0') != std::string_view::npos) return message;
    MessageScan scan;
    if (!json::sax_parse(text, &scan)) {
        const std::string mended = mend_encoding(text);
        MessageScan mended_scan;
        if (mended == text || !json::sax_parse(mended, &mended_scan)) return message;
        take_members(message, mended_scan);
        if (!message.rejection) {
            message.rejection = "Invalid page call: the message holds a lone surrogate or bytes that are not UTF-8";
        }
        return message;
    }
    take_members(message, scan);
    if (!scan.object || message.repeated_address || message.rejection) return message;
    if (scan.too_deep) {
        message.rejection = "Invalid page call: nested deeper than " + std::to_string(MAX_MESSAGE_DEPTH) + " levels";
        return message;
    }
    // The depth is bounded now, so writing the arguments back as text cannot exhaust the stack.
    const json parsed = json::parse(text, nullptr, false);
    if (const auto args = parsed.find("args"); args != parsed.end() && !args->is_null()) {
        message.args_json = args->dump(-1, ' ', false, json::error_handler_t::replace);
    }
    return message;
}

}  // namespace framework
