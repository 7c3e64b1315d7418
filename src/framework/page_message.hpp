#pragma once
// Reading one message a page posted, {id, cmd, args, document}, without trusting its text.
//
// Any page can post any text, so the reading is bounded: the nesting is measured by the library's
// iterative parser before anything recursive (writing the arguments back as text) touches the
// message, and a message that does not parse still gives its call id where that can be read, so
// that the call is answered instead of left open. A text holding a NUL is not JSON. A message is
// read in one way only: one that repeats a top-level member of these four is never run.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace framework {

// Deeper messages are rejected unread; no page call of ours comes near it.
inline constexpr std::size_t MAX_MESSAGE_DEPTH = 512;

// The longest document token a message may carry.
inline constexpr std::size_t MAX_DOCUMENT_TOKEN = 64;

struct PageMessage {
    bool json = false;                    // false: not JSON text, even with its encoding mended
    std::optional<std::uint64_t> id;      // none: the call cannot be answered
    std::optional<std::string> document;  // the sending document's token, as the page named it
    std::optional<std::string> command;   // none: no command name
    std::string args_json = "{}";         // the arguments object as JSON text
    std::optional<std::string> rejection;  // set: reject the call with this text, unread
    // "id" or "document" when that member stands more than once; then neither is read, and the
    // call cannot be answered.
    std::optional<std::string> repeated_address;
};

PageMessage read_page_message(std::string_view text);

}  // namespace framework
