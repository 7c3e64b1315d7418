#pragma once
// One call from the page to the backend, as the command bridge hands it to a command handler.
// The handler takes the whole call over; the answer channel may travel to any thread.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace framework {

// One access-control grant that matched a call (see access.hpp for how grants are judged).
struct CommandGrant {
    std::vector<std::string> windows;   // window-label patterns
    std::vector<std::string> webviews;  // web-view-label patterns
    bool local_origin = true;           // the program's own pages ...
    std::vector<std::string> remote_urls;  // ... or these remote address patterns
};

// Resolves the page's pending call with JSON text, or rejects it with a text. Answering is
// possible once; an unanswered channel leaves the page's call open for good, which is what a
// task that ends by a fatal error must do.
class AnswerChannel {
public:
    using Sink = std::function<void(bool resolved, std::string payload)>;

    AnswerChannel() = default;
    explicit AnswerChannel(Sink sink) : sink_(std::make_shared<Sink>(std::move(sink))) {}

    void resolve(std::string json_text) { send(true, std::move(json_text)); }
    void reject(std::string text) { send(false, std::move(text)); }

private:
    void send(bool resolved, std::string payload) {
        if (!sink_) return;
        auto sink = std::move(sink_);
        (*sink)(resolved, std::move(payload));
    }

    std::shared_ptr<Sink> sink_;
};

struct PageCall {
    std::string command;    // the full command name, exactly as the page sent it
    std::string args_json;  // the arguments object as JSON text
    AnswerChannel answer;
    std::vector<CommandGrant> grants;
};

}  // namespace framework
