// What the bridge splices into the page, and how app:// addresses and content types are worked out.

#include <gtest/gtest.h>

#include <string>

#include "framework/app_scheme.hpp"
#include "framework/bridge.hpp"

namespace {

using namespace std::string_literals;

// The prefix of every answer script: it calls answer only when the internals object exists, so
// each expected script is this prefix, the case's arguments, then the document name and ");".
constexpr const char* ANSWER = "window.__WEBFRAME_INTERNALS__&&window.__WEBFRAME_INTERNALS__.answer(";

// One call to answer_script: its id, whether it resolved, the payload text, and the arguments
// expected between the prefix and the document name.
struct ScriptCase {
    std::uint64_t id;
    bool resolved;
    std::string payload;
    std::string expected_arguments;
};

TEST(AnswerScript, SplicesJsonValuesAndJsonEncodedTexts) {
    const ScriptCase cases[] = {
        {1, true, R"({"stages":[],"done":false,"error":null})",
         R"(1,true,{"stages":[],"done":false,"error":null})"},
        {2, true, "null", "2,true,null"},
        {3, true, R"("ok")", R"(3,true,"ok")"},
        {4, false, "Command x not found", R"(4,false,"Command x not found")"},
        {5, false, "quote \" backslash \\ line\n</script>", R"(5,false,"quote \" backslash \\ line\n</script>")"},
        {6, false, "\x01", R"(6,false,"\u0001")"},
        {7, false, "bad \xFF byte", "7,false,\"bad \xEF\xBF\xBD byte\""},
        {8, true, "not json", R"(8,false,"Invalid answer: not a JSON value")"},
        {9, true, "", R"(9,false,"Invalid answer: not a JSON value")"},
        {10, true, "1); alert(1", R"(10,false,"Invalid answer: not a JSON value")"},
        {18446744073709551615u, true, "0", "18446744073709551615,true,0"},
    };
    for (const ScriptCase& c : cases) {
        EXPECT_EQ(framework::answer_script("d1", c.id, c.resolved, c.payload),
                  ANSWER + c.expected_arguments + ",\"d1\");")
            << c.payload;
    }
}

TEST(AnswerScript, NamesTheDocumentJsonEncoded) {
    // The document name goes through the same JSON string encoding as a text payload, so its quote
    // is escaped and cannot end the string early.
    EXPECT_EQ(framework::answer_script("a\"b</script>", 1, true, "null"),
              ANSWER + std::string(R"(1,true,null,"a\"b</script>");)"));
}

TEST(MetadataScript, RecordsBothLabelsJsonEncoded) {
    EXPECT_EQ(framework::metadata_script("main", "main"),
              "(function(){var i=window.__WEBFRAME_INTERNALS__=window.__WEBFRAME_INTERNALS__||{};"
              "i.metadata={currentWindow:{label:\"main\"},currentWebview:{label:\"main\"}};})();");
    // A quote in one label and a trailing backslash in the other must come out escaped, each
    // inside its own label.
    const std::string odd = framework::metadata_script("a\"b", "</script>\\");
    EXPECT_NE(odd.find(R"(currentWindow:{label:"a\"b"})"), std::string::npos);
    EXPECT_NE(odd.find(R"(currentWebview:{label:"</script>\\"})"), std::string::npos);
}

TEST(AppScheme, RequestPaths) {
    // An empty path or a bare slash gives /index.html, and a missing leading slash is added.
    // Letter case and a trailing slash are kept as given.
    const std::pair<const char*, const char*> cases[] = {
        {"", "/index.html"},          {"/", "/index.html"},
        {"/index.html", "/index.html"}, {"index.html", "/index.html"},
        {"/assets/a.js", "/assets/a.js"}, {"/Index.html", "/Index.html"},
        {"/index.html/", "/index.html/"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(framework::request_path(path), expected) << path;
}

TEST(AppScheme, OwnPagesAreAppLocalhostOnly) {
    const std::pair<const char*, bool> cases[] = {
        {"app://localhost/index.html", true}, {"app://localhost", true},
        {"app://localhost/", true},           {"app://localhost?x=1", true},
        {"APP://LOCALHOST/index.html", true}, {"app://localhost.evil/", false},
        {"app://localhostx/", false},         {"app://other/index.html", false},
        {"http://localhost/index.html", false}, {"http://127.0.0.1:8080/", false},
        {"about:blank", false},               {"", false},
    };
    for (const auto& [address, own] : cases) EXPECT_EQ(framework::is_own_page(address), own) << address;
}

TEST(AppScheme, WindowAddresses) {
    using framework::WindowUrl;
    EXPECT_EQ(framework::window_address({WindowUrl::Kind::app_page, "index.html"}),
              "app://localhost/index.html");
    EXPECT_EQ(framework::window_address({WindowUrl::Kind::app_page, "/sub/page.html"}),
              "app://localhost/sub/page.html");
    EXPECT_EQ(framework::window_address({WindowUrl::Kind::external, "http://127.0.0.1:1421/"}),
              "http://127.0.0.1:1421/");
}

// The leading bytes decide first. An HTML start gives text/html even for /notes.txt, and the PNG
// bytes give image/png even for .bin. Only when the content says nothing does the extension
// decide, compared without case. No extension, or a dot only in a directory name, gives
// application/octet-stream.
TEST(AppScheme, MimeTypesFromLeadingBytesThenExtension) {
    const std::string png = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s;
    const std::tuple<const char*, std::string, const char*> cases[] = {
        {"/index.html", "<!DOCTYPE html>\n<html lang=\"zh-CN\">", "text/html"},
        {"/index.html", "\xEF\xBB\xBF  <html>", "text/html"},
        {"/page", "<!doctype html>", "text/html"},
        {"/page", "<!doctype html ", "text/html"},
        // A pattern must be followed by a blank or ">".
        {"/page", "<html5-thing>", "application/octet-stream"},
        {"/page", "<!doctype html", "application/octet-stream"},
        {"/notes.txt", "<body>", "text/html"},
        {"/logo.png", png, "image/png"},
        {"/logo.bin", png, "image/png"},
        {"/assets/index-DHXT-7tX.js", "import{a}from\"./b.js\";", "text/javascript"},
        {"/assets/A.JS", "export{}", "text/javascript"},
        {"/m.mjs", "export{}", "text/javascript"},
        {"/style.css", "body{}", "text/css"},
        {"/data.json", "{}", "application/json"},
        {"/icon.svg", "<svg></svg>", "image/svg+xml"},
        {"/font.woff2", "wOF2", "font/woff2"},
        {"/blob", "\x00\x01", "application/octet-stream"},
        {"/dir.d/file", "x", "application/octet-stream"},
    };
    for (const auto& [path, content, expected] : cases) {
        EXPECT_EQ(framework::mime_type(path, content), expected) << path << " " << content;
    }
}

}  // namespace
