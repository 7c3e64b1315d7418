#pragma once
// The command bridge: turns each message a page posts into a judged call and its answer.
//
// Thread rules: receive() runs on the main thread, which is also where the command handler and the
// plugins get their calls. Answers may come from any thread; they are turned into a script there
// and posted to the main thread, and only the main thread evaluates them in a web view.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "framework/access.hpp"
#include "framework/app_handle.hpp"
#include "framework/page_call.hpp"
#include "framework/plugin.hpp"

namespace framework {

// The program's one handler for commands without a plugin prefix. False: not handled; the bridge
// then rejects the call with not_found_text.
using CommandHandler = std::function<bool(AppHandle&, PageCall)>;

// How answers get back to the page.
struct BridgePorts {
    // Runs the task on the main thread soon. Callable from any thread.
    std::function<void(std::function<void()>)> post_to_main;
    // Evaluates a script in the web view with this label. Main thread only.
    std::function<void(const std::string& webview_label, const std::string& script)> evaluate;
};

// Where a message came from, as the backend knows it.
struct MessageSource {
    std::string window_label;
    std::string webview_label;
    std::string page_address;  // the address of the page showing in that web view
};

class Bridge {
public:
    Bridge(const Authority& authority, CommandHandler handler,
           std::map<std::string, Plugin*, std::less<>> plugins, AppHandle app, BridgePorts ports);

    // Handles one message {id, cmd, args, document} from a page: judged first, then handed to the
    // command handler or to its plugin, or rejected. A message without a usable id or document
    // token cannot be answered and is reported on standard error instead.
    void receive(std::string_view message, const MessageSource& source);

private:
    AnswerChannel channel_for(std::string document, std::uint64_t id,
                              const std::string& webview_label) const;

    const Authority& authority_;
    std::mutex authority_lock_;  // held for the look-up only, never while a handler runs
    CommandHandler handler_;
    std::map<std::string, Plugin*, std::less<>> plugins_;
    AppHandle app_;
    BridgePorts ports_;
};

// "Command <name> not found": a call that nobody handles.
std::string not_found_text(std::string_view command);

// The script that settles call `id` of the page document with the token `document`: resolved with
// the JSON value `payload`, or rejected with the text `payload` (spliced as a JSON string). A
// resolve whose payload is not valid JSON becomes a rejection, so that nothing but JSON is ever
// spliced into the page. Call ids start again in every document; the token keeps an answer to a
// document that is gone from settling a call of the one that shows now.
std::string answer_script(std::string_view document, std::uint64_t id, bool resolved,
                          std::string_view payload);

// The per-view start-up script that runs before the page interface scripts: it records the labels
// of the web view's window and of the web view in __WEBFRAME_INTERNALS__.metadata.
std::string metadata_script(std::string_view window_label, std::string_view webview_label);

}  // namespace framework
