#include <thread>
#include <windows.h>

#include "platform/platform.hpp"
#include "platform/windows/child_start.hpp"
#include "platform/windows/command_line.hpp"
#include "platform/windows/handle.hpp"
#include "platform/windows/program_search.hpp"

namespace platform {
namespace {

using windows::ChildHandles;
using windows::Containment;
using windows::Handle;
using windows::Launch;

std::expected<Launch, Error> prepare_launch(const Path& program, std::span<const std::string> args) {
    auto resolved = find_program(program);
    if (!resolved) return std::unexpected(resolved.error());
    // Windows would run a script through the interpreter itself, with no quoting that the
    // interpreter understands; so the interpreter is started here, with its own quoting.
    if (windows::is_command_script(*resolved)) {
        // A missing script is the same failure as a missing program, not the interpreter's.
        const Path script = windows::full_path(*resolved);
        if (GetFileAttributesW(script.c_str()) == INVALID_FILE_ATTRIBUTES) return std::unexpected(last_os_error());
        auto line = windows::script_command_line(script, args);
        if (!line) return std::unexpected(line.error());
        return Launch{windows::command_interpreter(), *std::move(line)};
    }
    auto line = windows::program_command_line(*resolved, args);
    if (!line) return std::unexpected(line.error());
    return Launch{*resolved, *std::move(line)};
}

struct Pipe {
    Handle read;
    Handle write;
};

std::expected<Pipe, Error> open_pipe() {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, nullptr, 0)) return std::unexpected(last_os_error());
    return Pipe{Handle(read), Handle(write)};
}

// Reads `from` to its end; the end is the writer's last handle closing (ERROR_BROKEN_PIPE).
std::expected<void, Error> read_all(HANDLE from, std::string& into) {
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from, buffer, sizeof buffer, &got, nullptr)) {
            if (GetLastError() == ERROR_BROKEN_PIPE) return {};
            return std::unexpected(last_os_error());
        }
        if (got == 0) return {};
        into.append(buffer, got);
    }
}

std::expected<int, Error> wait_for(HANDLE process) {
    if (WaitForSingleObject(process, INFINITE) == WAIT_FAILED) return std::unexpected(last_os_error());
    DWORD status = 0;
    if (!GetExitCodeProcess(process, &status)) return std::unexpected(last_os_error());
    return static_cast<int>(status);
}

}  // namespace

std::expected<RunOutput, Error> run_captured(const Path& program, std::span<const std::string> args,
                                             RunOptions options) {
    auto launch = prepare_launch(program, args);
    if (!launch) return std::unexpected(launch.error());
    auto out = open_pipe();
    if (!out) return std::unexpected(out.error());
    auto err = open_pipe();
    if (!err) return std::unexpected(err.error());
    Handle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr));
    if (!input) return std::unexpected(last_os_error());

    auto process = windows::start_child(*launch, {input.get(), out->write.get(), err->write.get()},
                                 options.no_window ? CREATE_NO_WINDOW : 0, Containment::in_capture_job);
    // The child holds its own copies now; ours would keep the pipes open after it ends.
    input.reset();
    out->write.reset();
    err->write.reset();
    if (!process) return std::unexpected(process.error());

    RunOutput result;
    std::expected<void, Error> err_read;
    std::expected<void, Error> out_read;
    try {
        std::jthread err_reader([&] { err_read = read_all(err->read.get(), result.err); });
        out_read = read_all(out->read.get(), result.out);
    } catch (const std::system_error& e) {
        // No second thread: close our ends so the child cannot stall on a full pipe, then wait.
        out->read.reset();
        err->read.reset();
        (void)wait_for(process->get());
        return std::unexpected(Error{e.code().message()});
    }
    auto status = wait_for(process->get());
    if (!out_read) return std::unexpected(out_read.error());
    if (!err_read) return std::unexpected(err_read.error());
    if (!status) return std::unexpected(status.error());
    result.exit_status = *status;
    return result;
}

std::expected<void, Error> start_detached(const Path& program, std::span<const std::string> args) {
    auto launch = prepare_launch(program, args);
    if (!launch) return std::unexpected(launch.error());
    // The child gets duplicates of our standard streams, so that marking them inheritable never
    // touches the handles the rest of this process uses.
    const auto duplicate = [](DWORD which) {
        HANDLE own = GetStdHandle(which);
        HANDLE copy = nullptr;
        if (own && own != INVALID_HANDLE_VALUE) {
            DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, FALSE,
                            DUPLICATE_SAME_ACCESS);
        }
        return Handle(copy);
    };
    const Handle input = duplicate(STD_INPUT_HANDLE);
    const Handle output = duplicate(STD_OUTPUT_HANDLE);
    const Handle error = duplicate(STD_ERROR_HANDLE);
    // Not in the capture job: what the launch starts outlives the wizard.
    auto process = windows::start_child(*launch, {input.get(), output.get(), error.get()}, 0, Containment::none);
    if (!process) return std::unexpected(process.error());
    return {};
}

}  // namespace platform
