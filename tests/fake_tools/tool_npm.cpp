// npm.cmd and the package's shim stelvane.cmd.

#include <sstream>

#include "sample_config.hpp"
#include "tools.hpp"

namespace fake {

namespace {

fs::path home() { return fs::path(env_text("HOME")); }

// npm keeps the user's registry in ~/.npmrc, one "registry=" line replacing any earlier one.
bool store_registry(const std::string& url) {
    // Example: "a=1\nregistry=old\n" becomes "a=1\nregistry=<url>\n". A missing file yields just
    // the registry line, and a kept last line without a line feed gains one.
    fs::path rc = home() / ".npmrc";
    std::string kept;
    if (auto old = read_whole_file(rc)) {
        std::istringstream lines(*old);
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("registry=")) kept += line + "\n";
        }
    }
    return write_whole_file(rc, kept + "registry=" + url + "\n");
}

// What `npm install -g stelvane --prefix P` leaves for the wizard: the shim, a script that runs
// this very program under the shim's name.
bool place_shim(const fs::path& prefix) {
    std::error_code ec;
    fs::create_directories(prefix, ec);
    // The link names this executable's real file, so the shim reaches it whatever name the program
    // was started under.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return false;
    std::string quoted = "'";
    // Wraps the path in single quotes for bash and turns each quote inside it into '\'' so that
    // /a/it's becomes '/a/it'\''s'.
    for (char c : self.string()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    const fs::path shim = prefix / "stelvane.cmd";
    // exec -a "$0" passes the shim's own path on as argv[0], so main sees the file name
    // stelvane.cmd and dispatches to run_stelvane.
    if (!write_whole_file(shim, "#!/bin/bash\nexec -a \"$0\" " + quoted + " \"$@\"\n")) return false;
    // Sets mode 0755 so the shim can be run directly.
    fs::permissions(shim, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec, ec);
    return !ec;
}

}  // namespace

int run_npm(const Invocation& call) {
    const auto& a = call.args;
    if (a.size() == 4 && a[0] == "config" && a[1] == "set" && a[2] == "registry") {
        record_call(call, "npm.config", {{"registry", a[3]}});
        Answer answer = answer_for("npm.config", {});
        // The registry file is written only when the configured exit status is 0, so a test that
        // makes this command fail leaves ~/.npmrc as it was.
        if (answer.exit_status == 0 && !store_registry(a[3])) return fail("npm ERR! cannot write ~/.npmrc");
        return finish(answer);
    }
    // Only this exact five-argument order matches; any other install form falls through to
    // npm.other.
    if (a.size() == 5 && a[0] == "install" && a[1] == "-g" && a[2] == "stelvane" && a[3] == "--prefix") {
        record_call(call, "npm.install", {{"prefix", a[4]}});
        Answer answer = answer_for("npm.install", {0, "\nadded 1 package in 1s\n", ""});
        // A test can put "shim": false in answers/npm.install.json to succeed without placing the
        // shim.
        if (answer.exit_status == 0 && answer.extra.value("shim", true) && !place_shim(a[4])) {
            return fail("npm ERR! cannot write the shim into " + a[4]);
        }
        return finish(answer);
    }
    record_call(call, "npm.other");
    return finish(answer_for("npm.other", {1, "", "npm ERR! unknown command\n"}));
}

int run_stelvane(const Invocation& call) {
    const auto& a = call.args;
    if (!a.empty() && a[0] == "onboard") {
        record_call(call, "stelvane.onboard");
        Answer answer = answer_for("stelvane.onboard", {});
        // Setting write_config to false skips the file, and a string under config replaces the
        // sample text.
        if (answer.extra.value("write_config", true)) {
            std::string text = answer.extra.value("config", std::string(fake_tools::SAMPLE_CONFIG));
            fs::path dir = home() / ".stelvane";
            std::error_code ec;
            fs::create_directories(dir, ec);
            if (!write_whole_file(dir / "stelvane.json", text)) return fail("onboard: cannot write stelvane.json");
        }
        return finish(answer);
    }
    if (a.size() == 2 && a[0] == "gateway" && a[1] == "install") {
        // The authentication mode the gateway finds, to show which configuration it was given;
        // never the token.
        Json auth_mode = nullptr;
        // Records only the mode, or null when the file is missing or unparsable or lacks
        // gateway.auth.mode. With the sample configuration it logs "none".
        if (auto text = read_whole_file(home() / ".stelvane" / "stelvane.json")) {
            const Json config = Json::parse(*text, nullptr, false);
            if (config.is_object() && config.contains("gateway") && config["gateway"].is_object() &&
                config["gateway"].contains("auth") && config["gateway"]["auth"].is_object()) {
                auth_mode = config["gateway"]["auth"].value("mode", Json(nullptr));
            }
        }
        record_call(call, "stelvane.gateway", {{"auth_mode", auth_mode}});
        return finish(answer_for("stelvane.gateway", {}));
    }
    record_call(call, "stelvane.other");
    return finish(answer_for("stelvane.other", {1, "", "stelvane: unknown command\n"}));
}

}  // namespace fake
