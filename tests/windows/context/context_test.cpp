// The Windows build's application context serves the same bytes as the Linux build's: every page
// file, the page interface scripts and the document's hash sources.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "app_config/build_app_context.hpp"

namespace {

namespace fs = std::filesystem;

// Gives an empty path when the variable is unset, so SetUp's directory check fails and prints the
// empty value.
fs::path linux_context() {
    const char* folder = std::getenv("STELVANE_LINUX_CONTEXT");
    return folder ? fs::path(folder) : fs::path();
}

// Binary mode keeps Windows newline translation from altering the bytes being compared.
std::string file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Each test gets a freshly built context; it sits in an optional because it can only be emplaced
// after SetUp has checked that the build succeeded.
class WindowsContext : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::is_directory(linux_context() / "assets")) << "STELVANE_LINUX_CONTEXT: " << linux_context();
        auto made = app_config::app_context_thread_body(app_config::build_asset_table());
        ASSERT_TRUE(made) << made.error();
        owned.emplace(std::move(*made));
    }
    std::optional<framework::AppContext> owned;
    framework::AppContext& context() { return *owned; }
};

TEST_F(WindowsContext, EveryPageFileDecodesToTheLinuxBuildsBytes) {
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(linux_context() / "assets")) {
        if (!entry.is_regular_file()) continue;
        ++files;
        // A file at assets/a/b.js becomes the request "/a/b.js", with forward slashes whatever the
        // host's separator.
        const std::string request = "/" + fs::relative(entry.path(), linux_context() / "assets").generic_string();
        const auto served = context().assets->get(request);
        ASSERT_TRUE(served) << request;
        EXPECT_EQ(text(*served), file_bytes(entry.path())) << request;
    }
    // The Linux export holds exactly three files, and the table must list no more than those.
    EXPECT_EQ(files, 3u);
    EXPECT_EQ(context().assets->list().size(), files);
}

TEST_F(WindowsContext, LookUpsAreExact) {
    // A missing leading slash, another case, a trailing slash and the bare root must all miss, so
    // lookups are neither case-folded nor normalised.
    for (const char* request : {"index.html", "/Index.html", "/index.html/", "/"}) {
        EXPECT_FALSE(context().assets->get(request)) << request;
    }
}

TEST_F(WindowsContext, PageInterfaceScriptsAreTheLinuxBuildsBytes) {
    ASSERT_EQ(context().page_api_scripts.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // Each script is compared with the file named by its index ("0", "1") in the export's
        // scripts folder.
        EXPECT_EQ(std::string(context().page_api_scripts[i]), file_bytes(linux_context() / "scripts" / std::to_string(i)))
            << "script " << i;
    }
}

TEST_F(WindowsContext, DocumentHashSourcesAreTheLinuxBuilds) {
    std::string hashes;
    for (const framework::HashSource& source : context().assets->hash_sources("/index.html")) {
        // Each source is followed by a newline, so the expected file holds one source per line.
        hashes += std::string(source.text) + "\n";
    }
    EXPECT_EQ(hashes, file_bytes(linux_context() / "hash_sources"));
}

}  // namespace
