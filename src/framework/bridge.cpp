/*
 * Turns a page's posted text into a judged command call and routes its answer back. receive()
 * parses the message and drops those it cannot answer. It builds an AnswerChannel tied to the
 * document token, call id and web view, and asks the Authority for a verdict under a lock. It then
 * hands the call to the program's handler or to the named plugin, and rejects the call when nobody
 * takes it. The channel turns each answer into a script with answer_script and posts it to the
 * main thread, where the evaluate port runs it in the web view.
 */
#include "framework/bridge.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "framework/app_scheme.hpp"
#include "framework/page_message.hpp"

namespace framework {
namespace {

using nlohmann::json;

// The JSON string for any text: bytes that are not valid UTF-8 become U+FFFD instead of throwing.
std::string json_string(std::string_view text) {
    // An indent of -1 gives compact output, and ensure_ascii false leaves valid non-ASCII text as
    // it is.
    return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

// "plugin:<plugin>|<command>" split into its two names.
std::pair<std::string_view, std::string_view> split_plugin_command(std::string_view full) {
    // For example "plugin:window|close" gives {"window", "close"}.
    full.remove_prefix(std::string_view("plugin:").size());
    const auto bar = full.find('|');
    return {full.substr(0, bar), full.substr(bar + 1)};
}

}  // namespace

Bridge::Bridge(const Authority& authority, CommandHandler handler,
               std::map<std::string, Plugin*, std::less<>> plugins, AppHandle app, BridgePorts ports)
    : authority_(authority),
      handler_(std::move(handler)),
      plugins_(std::move(plugins)),
      app_(app),
      ports_(std::move(ports)) {}

void Bridge::receive(std::string_view text, const MessageSource& source) {
    PageMessage message = read_page_message(text);
    // Until both an id and a document token are known, there is no way to address an answer, so
    // these failures only go to standard error.
    if (!message.json) {
        std::fprintf(stderr, "webframe: dropped a page message that is not JSON\n");
        return;
    }
    if (message.repeated_address) {
        std::fprintf(stderr, "webframe: dropped a page message that repeats the member \"%s\"\n",
                     message.repeated_address->c_str());
        return;
    }
    if (!message.id) {
        std::fprintf(stderr, "webframe: dropped a page message without a call id\n");
        return;
    }
    if (!message.document) {
        std::fprintf(stderr, "webframe: dropped page call %llu without a document token\n",
                     static_cast<unsigned long long>(*message.id));
        return;
    }
    // From here on, every failure reaches the page as a rejection of this call id.
    AnswerChannel answer = channel_for(*message.document, *message.id, source.webview_label);
    // A rejection that read_page_message already produced settles the call without judging it.
    if (message.rejection) {
        answer.reject(std::move(*message.rejection));
        return;
    }
    if (!message.command) {
        answer.reject("Invalid page call: no command name");
        return;
    }

    PageCall call{std::move(*message.command), std::move(message.args_json), answer, {}};
    // Own pages pass an empty address, so only foreign pages give their address to the Authority.
    const bool own_page = is_own_page(source.page_address);
    const CallSite site{source.window_label, source.webview_label, own_page,
                        own_page ? std::string_view{} : std::string_view(source.page_address)};
    Judgement judgement;
    {
        std::lock_guard lock(authority_lock_);
        judgement = authority_.judge(call.command, site);
    }

    switch (judgement.verdict) {
        case Verdict::refused:
            answer.reject(refusal_text(call.command));
            return;
        case Verdict::own_command: {
            call.grants = std::move(judgement.grants);
            // The name is copied because call is moved into the handler, and the not-found text
            // still needs it.
            const std::string name = call.command;
            // A missing handler and a handler that returns false lead to the same rejection.
            if (!handler_ || !handler_(app_, std::move(call))) answer.reject(not_found_text(name));
            return;
        }
        case Verdict::plugin_call: {
            call.grants = std::move(judgement.grants);
            const std::string name = call.command;
            // Splitting the copy keeps plugin_name and command valid after call is moved below.
            const auto [plugin_name, command] = split_plugin_command(name);
            // std::less<> lets find take the string_view without building a std::string.
            const auto plugin = plugins_.find(plugin_name);
            if (plugin == plugins_.end()) {
                answer.reject(not_found_text(name));
                return;
            }
            PluginCall plugin_call{std::string(command), std::move(call), source.window_label,
                                   source.webview_label};
            if (!plugin->second->handle(std::move(plugin_call))) answer.reject(not_found_text(name));
            return;
        }
    }
}

AnswerChannel Bridge::channel_for(std::string document, std::uint64_t id,
                                  const std::string& webview_label) const {
    // The channel holds copies of the ports, token, id and label, so it can be settled from any
    // thread after receive has returned. The script is built on the answering thread, and only its
    // evaluation moves to the main thread.
    return AnswerChannel([ports = ports_, document = std::move(document), id, webview_label](
                             bool resolved, std::string payload) {
        std::string script = answer_script(document, id, resolved, payload);
        ports.post_to_main([evaluate = ports.evaluate, webview_label, script = std::move(script)] {
            evaluate(webview_label, script);
        });
    });
}

std::string not_found_text(std::string_view command) {
    std::string text = "Command ";
    text += command;
    text += " not found";
    return text;
}

std::string answer_script(std::string_view document, std::uint64_t id, bool resolved,
                          std::string_view payload) {
    // Valid JSON is spliced as it is, so the page sees the answer's members in the order written.
    std::string value;
    if (!resolved) {
        // A rejection's text is always quoted as a JSON string, never spliced as it is.
        value = json_string(payload);
    } else if (json::accept(payload)) {
        value = payload;
    } else {
        // For example, a resolve with payload abc (not JSON) goes out as a rejection carrying this
        // fixed text.
        resolved = false;
        value = json_string("Invalid answer: not a JSON value");
    }
    // The && check makes the script do nothing in a page where the internals object was never
    // installed. For example, id 7 resolved with 42 and token "d1" gives answer(7,true,42,"d1").
    return "window.__WEBFRAME_INTERNALS__&&window.__WEBFRAME_INTERNALS__.answer(" +
           std::to_string(id) + "," + (resolved ? "true" : "false") + "," + value + "," +
           json_string(document) + ");";
}

std::string metadata_script(std::string_view window_label, std::string_view webview_label) {
    // Reuses an existing internals object or creates one. json_string escapes the labels, so a
    // quote in a label cannot end the string literal.
    return "(function(){var i=window.__WEBFRAME_INTERNALS__=window.__WEBFRAME_INTERNALS__||{};"
           "i.metadata={currentWindow:{label:" + json_string(window_label) +
           "},currentWebview:{label:" + json_string(webview_label) + "}};})();";
}

}  // namespace framework
