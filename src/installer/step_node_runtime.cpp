#include <filesystem>
#include <vector>

#include "installer/step_node_runtime.hpp"
#include "installer/powershell_literal.hpp"
#include "installer/services.hpp"
#include "installer/settings.hpp"
#include "installer/steps.hpp"
#include "text/hex.hpp"
#include "text/text.hpp"

namespace installer {

namespace fs = std::filesystem;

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

// Deletes a file, also one marked read-only; a folder stays, as removing a folder as a file fails.
void remove_as_file(const Path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (!fs::exists(status) || fs::is_directory(status)) return;
    if (fs::remove(path, ec)) return;
    // Windows refuses to delete a file marked read-only: the mark goes first, and comes back when
    // the file stays all the same.
    if ((status.permissions() & fs::perms::owner_write) != fs::perms::none) return;
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
    if (ec) return;
    if (!fs::remove(path, ec)) fs::permissions(path, fs::perms::owner_write, fs::perm_options::remove, ec);
}

// The entries of `dir` in listing order, or the error text of the listing.
std::expected<std::vector<Path>, std::string> list_entries(const Path& dir) {
    std::vector<Path> entries;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) entries.push_back(it->path());
    if (ec) return std::unexpected(platform::error_from(ec).message);
    return entries;
}

// A download that fails may leave a partial file behind; it must not pass for the archive later.
StepResult download(std::string_view url, const Path& out_file) {
    StepResult result = run_outcome(run_powershell(download_command(url, out_file)), "下载失败: ", "下载失败: ");
    if (!result) remove_as_file(out_file);
    return result;
}

// The downloaded code is run later, so the archive must match the release's published digest.
StepResult verify_archive(const Path& dir, const Path& archive) {
    const Path checksums_file = dir / NODE_CHECKSUMS_NAME;
    if (StepResult fetched = download(node_checksums_url(), checksums_file); !fetched) return fetched;
    const auto checksums = platform::read_file(checksums_file);
    remove_as_file(checksums_file);
    if (!checksums) return fail_with(CHECK_FAILED, checksums.error());

    std::string detail;
    if (const auto expected = listed_digest(*checksums, NODE_ARCHIVE_NAME); !expected) {
        detail = std::string(NODE_CHECKSUMS_NAME) + " 中没有 " + std::string(NODE_ARCHIVE_NAME);
    } else if (const auto digest = platform::sha256_file(archive); !digest) {
        detail = digest.error().message;
    } else {
        const std::string actual = text::lower_hex(*digest);
        if (actual == *expected) return {};
        detail = std::string(NODE_ARCHIVE_NAME) + " 的 SHA-256 为 " + actual + "，应为 " + *expected;
    }
    remove_as_file(archive);
    return step_failure(std::string(CHECK_FAILED) + detail);
}

// The Node.js found on the search path may be the private runtime itself (its folder is on
// PATH after step 2 of an earlier attempt); removing its files would take that very runtime away.
bool found_node_is_private(const Path& dir) {
    const auto found = platform::find_program("node");
    if (!found) return false;
    std::error_code ec;
    return fs::equivalent(found->parent_path(), dir, ec) && !ec;
}

StepResult clear_earlier_runtime(const Path& dir) {
    const auto entries = list_entries(dir);
    if (!entries) return step_failure(entries.error());
    for (const Path& entry : *entries) {
        if (platform::path_text(entry.filename()) != NODE_ARCHIVE_NAME) remove_as_file(entry);
    }
    return {};
}

StepResult move_up(const Path& top, const Path& dir) {
    const auto entries = list_entries(top);
    if (!entries) return step_failure(entries.error());
    for (const Path& entry : *entries) {
        std::error_code ec;
        fs::rename(entry, dir / entry.filename(), ec);
    }
    std::error_code ec;
    fs::remove(top, ec);  // only an empty folder goes; entries that did not move keep it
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
    if (!platform::entry_exists(archive)) {
        if (StepResult fetched = download(node_archive_url(), archive); !fetched) return fetched;
    }
    if (StepResult verified = verify_archive(dir, archive); !verified) return verified;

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
