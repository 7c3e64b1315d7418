#pragma once
// The operating-system interface of the wizard. Everything that differs between Windows and the
// POSIX stand-in lives behind these declarations: portable code includes this header and never a
// system header. Paths are std::filesystem::path, so `/` joins with the platform's separator and an
// empty base yields a relative path. Texts handed in and out are UTF-8.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

using Path = std::filesystem::path;

// A failure with its display text, e.g. "No such file or directory (os error 2)" or
// "program not found". The text is what a step shows after its prefix.
struct Error {
    std::string message;
};

// "<system message> (os error N)"; when the system has no message, its own fallback wording.
std::string os_error_text(int code);
// The error text of the calling thread's last system error (errno / GetLastError).
Error last_os_error();
// The error text of a failed library file operation.
Error error_from(const std::error_code& ec);

// ---- Known folders -------------------------------------------------------------------------

// The user's profile folder; the empty path when the lookup fails. Looked up afresh on every call.
Path profile_dir();
// The user's desktop folder; none when the lookup fails.
std::optional<Path> desktop_dir();
// The per-user folder for application data kept on this machine (the web view's data lives in a
// folder named after the application identifier below it); the empty path when the look-up fails.
Path local_data_dir();
// The folder holding the running program's file.
Path own_program_dir();

// ---- Texts ---------------------------------------------------------------------------------

// A path as UTF-8 text; whatever is not valid Unicode becomes U+FFFD.
std::string path_text(const Path& path);
// A path from UTF-8 text.
Path path_from_text(std::string_view text);
// Bytes a child program wrote, as UTF-8 text (invalid sequences become U+FFFD; the Windows layer
// also understands the console's code page).
std::string decode_child_output(std::string_view bytes);

// ---- Fatal errors --------------------------------------------------------------------------

// Shows the text of a fatal error where the user sees it: on Windows the "Error" dialog, modal
// until dismissed, since the console of a program started from Explorer closes with the program
// and takes standard error with it; nothing on POSIX. Needs no window of the program's own, so
// it serves failures before any window backend exists; callable from any thread.
void show_fatal_error_dialog(std::string_view text);

// ---- Child programs ------------------------------------------------------------------------

// Called first thing in main: on Windows, libraries loaded by bare name come from the system
// folder only (never from the folder the wizard was started from); nothing on POSIX.
void prepare_process();

struct RunOptions {
    // The child gets no console window of its own (CREATE_NO_WINDOW; on POSIX a new session
    // without a controlling terminal).
    bool no_window = false;
};

struct RunOutput {
    int exit_status = 0;  // 0 is success; a child killed by a signal counts as 128 + signal
    std::string out;      // standard output, raw bytes
    std::string err;      // standard error, raw bytes
};

// Starts `program` with `args`, each arriving at the child as one argument item, standard input
// the null device, both output streams drained concurrently into buffers, and waits for its end
// with no time limit. The child holds nothing of the wizard's but these three streams, and it
// ends, with every process it started, when the wizard's process ends, however it ends. A bare
// name (no folder part) is found by the program search: on Windows the system folder and the
// Windows folder, then on both layers the absolute entries of the process PATH in order; never
// the wizard's own folder (usually Downloads, where anyone may put a program), never an empty or
// relative entry (the current folder again). On Windows a name without extension means
// "<name>.exe" and a ".cmd" script runs through the command interpreter.
// Errors: "program not found", "argument contains a NUL character", "batch file arguments are
// invalid" (Windows), or an OS error.
std::expected<RunOutput, Error> run_captured(const Path& program, std::span<const std::string> args,
                                             RunOptions options = {});

// Starts `program` with `args` found like run_captured, inheriting the console, the standard
// streams (and no other descriptor or handle), the working folder and the environment; neither
// waited for nor kept track of, and it outlives the wizard.
std::expected<void, Error> start_detached(const Path& program, std::span<const std::string> args);

// The full path the program search finds for a bare name, or the error "program not found".
std::expected<Path, Error> find_program(const Path& program);

// ---- Environment ---------------------------------------------------------------------------

// The separator between entries of a PATH value.
inline constexpr char PATH_LIST_SEPARATOR =
#ifdef _WIN32
    ';';
#else
    ':';
#endif

// The process's PATH; the empty text when it is absent or not valid Unicode.
std::string process_path();
// Replaces the process's PATH in one operation; every child started afterwards inherits it.
std::expected<void, Error> set_process_path(std::string_view value);

// The stored user-level PATH exactly as kept (references to other variables unexpanded); none
// when no user-level PATH exists. On Windows a stored value that is not valid UTF-16 comes as
// WTF-8 (an unpaired surrogate kept as its own sequence), which write_user_path takes back.
std::expected<std::optional<std::string>, Error> read_user_path();
// Stores the user-level PATH byte for byte, keeping the kind of the existing value.
std::expected<void, Error> write_user_path(std::string_view value);

// ---- Files ---------------------------------------------------------------------------------

// Whether the metadata of `path` can be read (a file or a folder, links followed).
bool entry_exists(const Path& path);

enum class FileAccess { normal, owner_only };

// Replaces the content of `path` with all of `data`, written straight from where it lies: the
// bytes go into a new file of a name no user file can hold beside the final target (a link is
// followed, and stays), are flushed to disk, and the new file is renamed onto the target. On any
// failure the new file is removed and the old content stays. New files that earlier writes of the
// same target left when they were cut short are removed first (platform/staging_name.hpp); one
// that cannot be removed stays, and the write goes on. `owner_only` makes the file readable
// and writable by the current user alone (on Windows a protected access list for the user and the
// system account).
std::expected<void, Error> write_file(const Path& path, std::span<const std::byte> data,
                                      FileAccess access = FileAccess::normal);
// The whole content of a file.
std::expected<std::string, Error> read_file(const Path& path);

// Folder operations with the system's own error texts (Windows' codes and wording on Windows).
// Creates `dir` with every missing folder above it; an existing folder is fine.
std::expected<void, Error> create_folders(const Path& dir);
// Moves the entry `from` to `to`; a file at `to` is replaced, a folder there makes it fail.
std::expected<void, Error> rename_entry(const Path& from, const Path& to);
// Removes a file, also one marked read-only; fails for a folder.
std::expected<void, Error> remove_file(const Path& path);
// Removes a folder that holds no entries; fails when it still holds some.
std::expected<void, Error> remove_empty_folder(const Path& dir);
// The full paths of the entries of `dir`, in the order the listing gives them.
std::expected<std::vector<Path>, Error> list_folder(const Path& dir);

// ---- Cryptography --------------------------------------------------------------------------

using Sha256Digest = std::array<std::uint8_t, 32>;
std::expected<Sha256Digest, Error> sha256_file(const Path& path);
// Fails only when the system's hash provider cannot be had (on Windows a library loaded at run time).
std::expected<Sha256Digest, Error> sha256(std::span<const std::byte> data);
// Fills `out` from the operating system's cryptographically secure generator.
std::expected<void, Error> random_bytes(std::span<std::byte> out);

// ---- Threads -------------------------------------------------------------------------------

// Runs `body` on a new thread with the given stack size and name and waits for it to end.
// Fails only when the thread cannot be created. `body` hands its results back itself; an
// exception escaping it ends the process, as from the body of any other thread.
std::expected<void, Error> run_on_thread_and_wait(std::size_t stack_bytes, const char* name,
                                                  const std::function<void()>& body);

}  // namespace platform
