#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>
#include <windows.h>

#include "platform/platform.hpp"
#include "platform/windows/command_line.hpp"
#include "platform/windows/handle.hpp"
#include "platform/windows/program_search.hpp"

namespace platform {
namespace {

using windows::Handle;

struct Launch {
    Path application;
    std::wstring command_line;
};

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

// Handles made inheritable for one child must not leak into a child that another thread starts
// at the same moment (a leaked pipe end would keep that pipe open until the other child ends).
// A child's ends are therefore inheritable only while this lock is held, and closed before it is
// let go.
std::mutex& launch_lock() {
    static std::mutex lock;
    return lock;
}

struct ChildHandles {
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    HANDLE error = nullptr;
};

// The job that holds every captured child: when the wizard's process ends, by any path, the
// system closes the job's last handle and ends what is still running in it (a download still
// writing the archive, say). Made once, on first use, and never closed.
std::expected<HANDLE, Error> capture_job() {
    static const std::expected<HANDLE, Error> job = []() -> std::expected<HANDLE, Error> {
        HANDLE created = CreateJobObjectW(nullptr, nullptr);
        if (!created) return std::unexpected(last_os_error());
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            const Error failure = last_os_error();
            CloseHandle(created);
            return std::unexpected(failure);
        }
        return created;
    }();
    return job;
}

// The attribute list that lets the child inherit exactly `handles` and nothing else the process
// holds inheritable (a pipe end of another child, a handle some library opened).
class InheritList {
public:
    explicit InheritList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}
    InheritList(const InheritList&) = delete;
    InheritList& operator=(const InheritList&) = delete;
    ~InheritList() {
        if (ready_) DeleteProcThreadAttributeList(list());
    }

    std::expected<LPPROC_THREAD_ATTRIBUTE_LIST, Error> make() {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        if (!InitializeProcThreadAttributeList(list(), 1, 0, &size)) return std::unexpected(last_os_error());
        ready_ = true;
        if (!UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
            return std::unexpected(last_os_error());
        }
        return list();
    }

private:
    LPPROC_THREAD_ATTRIBUTE_LIST list() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()); }
    std::vector<HANDLE> handles_;
    std::vector<unsigned char> storage_;
    bool ready_ = false;
};

// The distinct non-null handles among the three; the list must name each handle once.
std::vector<HANDLE> distinct_handles(const ChildHandles& streams) {
    std::vector<HANDLE> handles;
    for (HANDLE h : {streams.input, streams.output, streams.error}) {
        if (h && std::find(handles.begin(), handles.end(), h) == handles.end()) handles.push_back(h);
    }
    return handles;
}

enum class Containment { in_capture_job, none };

// Starts the child with the three handles as its standard streams and as the only handles it
// inherits; each is made inheritable for the moment of the start only. A child for the capture
// job starts suspended and runs only once it is in the job, so that nothing it starts escapes.
std::expected<Handle, Error> start_process(Launch& launch, const ChildHandles& streams, DWORD flags,
                                           Containment containment) {
    HANDLE job = nullptr;
    if (containment == Containment::in_capture_job) {
        auto made = capture_job();
        if (!made) return std::unexpected(made.error());
        job = *made;
        flags |= CREATE_SUSPENDED;
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = streams.input;
    startup.StartupInfo.hStdOutput = streams.output;
    startup.StartupInfo.hStdError = streams.error;
    const std::vector<HANDLE> handles = distinct_handles(streams);
    InheritList inherit(handles);
    if (!handles.empty()) {
        auto list = inherit.make();
        if (!list) return std::unexpected(list.error());
        startup.lpAttributeList = *list;
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    PROCESS_INFORMATION info{};
    {
        std::lock_guard lock(launch_lock());
        for (HANDLE h : handles) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        const BOOL started = CreateProcessW(launch.application.c_str(), launch.command_line.data(), nullptr,
                                            nullptr, handles.empty() ? FALSE : TRUE, flags, nullptr, nullptr,
                                            &startup.StartupInfo, &info);
        const Error failure = started ? Error{} : last_os_error();
        for (HANDLE h : handles) SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
        if (!started) return std::unexpected(failure);
    }
    Handle process(info.hProcess);
    const Handle thread(info.hThread);
    if (job) {
        if (!AssignProcessToJobObject(job, process.get())) {
            // A child outside the job could outlive the wizard; it never gets to run.
            const Error failure = last_os_error();
            TerminateProcess(process.get(), 1);
            return std::unexpected(failure);
        }
        if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
            const Error failure = last_os_error();
            TerminateProcess(process.get(), 1);
            return std::unexpected(failure);
        }
    }
    return process;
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

    auto process = start_process(*launch, {input.get(), out->write.get(), err->write.get()},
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
    auto process = start_process(*launch, {input.get(), output.get(), error.get()}, 0, Containment::none);
    if (!process) return std::unexpected(process.error());
    return {};
}

}  // namespace platform
