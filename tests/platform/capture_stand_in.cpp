// Stands in for the wizard around one captured run whose watcher is put to the test, and then ends
// the way the window's close ends the wizard, with _Exit. It reports on standard output.
// Modes:
//   outlive            a script that leaves `sleep 30 &` running and exits; reports
//                      "<exit status> <sleep's pid>"
//   refused-fork <file>  with every fork refused by the system (vfork still allowed), a script
//                      that would create <file>; reports "failed: <error>" or "ran"
//   retry              with no process to spare for its user, a run; then with the limit lifted,
//                      the script of `outlive`; reports "first: <error>|ran" and "second: ..."
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "platform/platform.hpp"

namespace {

#if defined(__x86_64__)
constexpr unsigned NATIVE_ARCH = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned NATIVE_ARCH = AUDIT_ARCH_AARCH64;
#endif

constexpr uid_t NOBODY = 65534;

void report(std::string_view line) {
    std::string text(line);
    text += '\n';
    (void)!::write(STDOUT_FILENO, text.data(), text.size());
}

std::string outcome(const std::expected<platform::RunOutput, platform::Error>& run) {
    if (!run) return "failed: " + run.error().message;
    std::string out = run->out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return std::to_string(run->exit_status) + " " + out;
}

std::expected<platform::RunOutput, platform::Error> run_script(const std::string& script,
                                                               std::vector<std::string> more = {}) {
    std::vector<std::string> args{"-c", script};
    args.insert(args.end(), more.begin(), more.end());
    return platform::run_captured("/bin/sh", args);
}

// Its output goes elsewhere, or the run would wait for its end to read to the end of the pipe.
const std::string OUTLIVING = "sleep 30 </dev/null >/dev/null 2>&1 & echo $!";

// The system answers every fork of this process (a clone without a shared address space) with
// EAGAIN, as it does when the process table is full; vfork and new threads still work.
bool refuse_forks() {
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, NATIVE_ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 0, 2),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_VM, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
    };
    const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// No process to spare: every fork fails with EAGAIN. Root is not held to the limit, so the user
// becomes nobody first.
bool limit_processes(rlim_t soft) {
    if (::geteuid() == 0 && (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)) return false;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NPROC, &limit) != 0) return false;
    limit.rlim_cur = soft;
    return ::setrlimit(RLIMIT_NPROC, &limit) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 64;
    const std::string_view mode = argv[1];
    if (mode == "outlive") {
        report(outcome(run_script(OUTLIVING)));
    } else if (mode == "refused-fork" && argc == 3) {
        if (!refuse_forks()) return 65;
        const auto run = run_script(": > \"$0\"", {argv[2]});
        report(run ? "ran" : "failed: " + run.error().message);
    } else if (mode == "retry") {
        if (!limit_processes(0)) return 66;
        const auto first = run_script("exit 0");
        report("first: " + (first ? std::string("ran") : "failed: " + first.error().message));
        rlimit limit{};
        ::getrlimit(RLIMIT_NPROC, &limit);
        if (!limit_processes(limit.rlim_max)) return 67;
        report("second: " + outcome(run_script(OUTLIVING)));
    } else {
        return 64;
    }
    std::_Exit(0);
}
