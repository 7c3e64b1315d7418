#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

#include "installer/step_node_runtime.hpp"
#include "installer/powershell_literal.hpp"
#include "installer/services.hpp"
#include "installer/settings.hpp"
#include "installer/steps.hpp"
#include "text/hex.hpp"
#include "text/text.hpp"

namespace installer {

namespace {

constexpr std::string_view CHECK_FAILED = "校验失败: ";

std::string release_url(std::string_view file_name) {
    std::string url(settings::NODE_DOWNLOAD_BASE_URL);
    url += "/dist/";
    url += NODE_VERSION;
    url += "/";
    url += file_name;
    return url;
}

// Removing a file that is not there, or a folder as a file, fails; the steps that remove files
// go on all the same.
void remove_as_file(const Path& path) { (void)platform::remove_file(path); }

// Removes whatever took the archive's name (a folder with all it holds, a link, any other entry).
// A link is removed itself, never followed into; failures are left to the download to report.
void remove_entry(const Path& path) {
    if (platform::remove_file(path) || platform::remove_empty_folder(path)) return;
    const auto entries = platform::list_folder(path);
    if (!entries) return;
    for (const Path& entry : *entries) remove_entry(entry);
    (void)platform::remove_empty_folder(path);
}

// A download that fails may leave a partial file behind; it must not pass for the archive later.
StepResult download(std::string_view url, const Path& out_file) {
    StepResult result = run_outcome(run_powershell(download_command(url, out_file)), "下载失败: ", "下载失败: ");
    if (!result) remove_as_file(out_file);
    return result;
}

// The digest the release publishes for the archive. The list is fetched afresh for each run and
// not kept.
std::expected<std::string, std::string> published_digest(const Path& dir, const Path& archive) {
    const Path checksums_file = dir / NODE_CHECKSUMS_NAME;
    if (StepResult fetched = download(node_checksums_url(), checksums_file); !fetched) {
        return std::unexpected(fetched.error());
    }
    const auto checksums = platform::read_file(checksums_file);
    remove_as_file(checksums_file);
    if (!checksums) return std::unexpected(std::string(CHECK_FAILED) + checksums.error().message);
    auto expected = listed_digest(*checksums, NODE_ARCHIVE_NAME);
    if (!expected) {
        remove_as_file(archive);
        return std::unexpected(std::string(CHECK_FAILED) + std::string(NODE_CHECKSUMS_NAME) + " 中没有 " +
                               std::string(NODE_ARCHIVE_NAME));
    }
    return std::move(*expected);
}

// The downloaded code is run later, so the archive must match the release's published digest; one
// that does not is removed.
StepResult check_archive(const Path& archive, const std::string& expected) {
    std::string detail;
    if (const auto digest = platform::sha256_file(archive); !digest) {
        detail = digest.error().message;
    } else {
        const std::string actual = text::lower_hex(*digest);
        if (actual == expected) return {};
        detail = std::string(NODE_ARCHIVE_NAME) + " 的 SHA-256 为 " + actual + "，应为 " + expected;
    }
    remove_as_file(archive);
    return step_failure(std::string(CHECK_FAILED) + detail);
}

// The archive in place and checked: one left by an earlier run is taken when it passes, and
// replaced by a fresh download in this same run when it does not, so that a damaged leftover never
// costs the user an attempt. Only a fresh download that fails its check fails the step.
StepResult provide_archive(const Path& dir, const Path& archive) {
    std::error_code ec;
    const bool left_over = std::filesystem::is_regular_file(archive, ec);
    if (!left_over) {
        remove_entry(archive);
        if (StepResult fetched = download(node_archive_url(), archive); !fetched) return fetched;
    }
    const auto expected = published_digest(dir, archive);
    if (!expected) return step_failure(expected.error());
    StepResult checked = check_archive(archive, *expected);
    if (checked || !left_over) return checked;
    if (StepResult fetched = download(node_archive_url(), archive); !fetched) return fetched;
    return check_archive(archive, *expected);
}

// The Node.js found on the search path may be the private runtime itself (its folder is on
// PATH after step 2 of an earlier attempt); removing its files would take that very runtime away.
bool found_node_is_private(const Path& dir) {
    const auto found = platform::find_program("node");
    if (!found) return false;
    std::error_code ec;
    return std::filesystem::equivalent(found->parent_path(), dir, ec) && !ec;
}

StepResult clear_earlier_runtime(const Path& dir) {
    const auto entries = platform::list_folder(dir);
    if (!entries) return step_failure(entries.error().message);
    for (const Path& entry : *entries) {
        if (platform::path_text(entry.filename()) != NODE_ARCHIVE_NAME) remove_as_file(entry);
    }
    return {};
}

StepResult move_up(const Path& top, const Path& dir) {
    const auto entries = platform::list_folder(top);
    if (!entries) return step_failure(entries.error().message);
    for (const Path& entry : *entries) (void)platform::rename_entry(entry, dir / entry.filename());
    // Only an empty folder goes; entries that did not move keep it.
    (void)platform::remove_empty_folder(top);
    return {};
}

}  // namespace

std::string node_archive_url() { return release_url(NODE_ARCHIVE_NAME); }

std::string node_checksums_url() { return release_url(NODE_CHECKSUMS_NAME); }

std::string download_command(std::string_view url, const Path& out_file) {
    // The progress display slows Invoke-WebRequest down many times over.
    return "$ProgressPreference = 'SilentlyContinue'; Invoke-WebRequest -Uri " + powershell_literal(url) +
           " -OutFile " + powershell_literal(platform::path_text(out_file)) + " -UseBasicParsing";
}

std::string unpack_command(const Path& archive, const Path& destination) {
    return "$ProgressPreference = 'SilentlyContinue'; Expand-Archive -Path " +
           powershell_literal(platform::path_text(archive)) + " -DestinationPath " +
           powershell_literal(platform::path_text(destination)) + " -Force";
}

std::optional<std::string> listed_digest(std::string_view checksums, std::string_view file_name) {
    for (std::string_view line : text::split(checksums, '\n')) {
        if (line.ends_with('\r')) line.remove_suffix(1);

        const std::size_t gap = line.find_first_of(" \t");
        if (gap != 64) continue;
        std::string digest(line.substr(0, gap));
        bool hex = true;
        for (char& c : digest) {
            if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
            hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
        }
        std::string_view name = line.substr(gap);
        name.remove_prefix(std::min(name.find_first_not_of(" \t"), name.size()));
        if (name.starts_with('*')) name.remove_prefix(1);  // the binary-mode mark
        if (hex && name == file_name) return digest;
    }
    return std::nullopt;
}

StepResult provide_node_runtime() {
    const Path dir = private_node_dir();
    if (node_version_ok()) {
        if (!found_node_is_private(dir)) {
            for (std::string_view name : {NODE_EXE_FILE, NPM_CMD_FILE, NPX_CMD_FILE}) remove_as_file(dir / name);
        }
        return {};
    }

    if (auto created = create_folder(dir); !created) return created;

    const Path archive = dir / NODE_ARCHIVE_NAME;
    if (StepResult provided = provide_archive(dir, archive); !provided) return provided;

    if (platform::entry_exists(dir / NODE_EXE_FILE)) {
        if (StepResult cleared = clear_earlier_runtime(dir); !cleared) return cleared;
    }
    if (StepResult unpacked = run_outcome(run_powershell(unpack_command(archive, dir)), "解压失败: ", "解压失败: ");
        !unpacked) {
        return unpacked;
    }
    const Path top = dir / NODE_ARCHIVE_DIR;
    if (platform::entry_exists(top)) {
        if (StepResult moved = move_up(top, dir); !moved) return moved;
    }
    remove_as_file(archive);

    if (!platform::entry_exists(dir / NODE_EXE_FILE)) return step_failure("解压后未找到 node.exe");
    return {};
}

}  // namespace installer
