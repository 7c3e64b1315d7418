#include "platform/windows/child_start.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform::windows {
namespace {

// The handle list keeps our other handles out of the child; the lock keeps a child's handles out
// of a child that another thread, or a library, starts at the same moment without such a list (a
// leaked pipe end would keep that pipe open until the other child ends). A child's ends are
// therefore inheritable only while this lock is held, and closed before it is let go.
std::mutex& launch_lock() {
    static std::mutex lock;
    return lock;
}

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

}  // namespace

std::expected<Handle, Error> start_child(Launch& launch, const ChildHandles& streams, DWORD flags,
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

}  // namespace platform::windows
