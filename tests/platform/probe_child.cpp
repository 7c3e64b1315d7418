// A child program for the platform tests: what it does is chosen by its first argument, or by its
// own file name when it is called "node".
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

void write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n <= 0) std::exit(90);
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

int fake_node() {
    const char* out = std::getenv("PROBE_NODE_OUTPUT");
    const char* status = std::getenv("PROBE_NODE_STATUS");
    if (out) write_all(1, out);
    return status ? std::atoi(status) : 0;
}

// Stands in for the desktop manager: notes how many arguments it got and where it runs.
int record_launch(int argc) {
    const char* record = std::getenv("PROBE_LAUNCH_RECORD");
    if (!record) return 0;
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return 92;
    const std::string line = std::to_string(argc - 1) + " " + cwd;
    const std::string partial = std::string(record) + ".part";
    FILE* f = std::fopen(partial.c_str(), "wb");
    if (!f) return 93;
    std::fputs(line.c_str(), f);
    std::fclose(f);
    return std::rename(partial.c_str(), record) == 0 ? 0 : 94;
}

// Writes `text` to `file` in one rename, so that a reader never sees it half written.
int publish(const char* file, const std::string& text) {
    const std::string partial = std::string(file) + ".part";
    FILE* f = std::fopen(partial.c_str(), "wb");
    if (!f) return 95;
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return std::rename(partial.c_str(), file) == 0 ? 0 : 96;
}

// The descriptors this process holds, in ascending order and separated by blanks; the one the
// listing itself uses is left out.
std::string open_descriptors() {
    DIR* listing = ::opendir("/proc/self/fd");
    if (!listing) return "unlisted";
    std::vector<int> fds;
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        if (fd != ::dirfd(listing)) fds.push_back(fd);
    }
    ::closedir(listing);
    std::sort(fds.begin(), fds.end());
    std::string text;
    for (const int fd : fds) text += (text.empty() ? "" : " ") + std::to_string(fd);
    return text;
}

// Stays until it is killed, within a bound so that a failed test leaves nothing behind for long.
[[noreturn]] void linger() {
    for (int i = 0; i < 600; ++i) ::usleep(100000);
    std::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view self = argv[0];
    if (self.ends_with("/node") || self == "node") return fake_node();
    if (self.ends_with("stelvane-launcher.exe")) return record_launch(argc);
    if (argc < 2) return 64;
    const std::string_view mode = argv[1];
    if (mode == "exit") return std::atoi(argv[2]);
    if (mode == "flood") {  // flood <stdout bytes> <stderr bytes>
        const std::string out(std::strtoul(argv[2], nullptr, 10), 'o');
        const std::string err(std::strtoul(argv[3], nullptr, 10), 'e');
        write_all(2, err);
        write_all(1, out);
        return 0;
    }
    if (mode == "stdin") {
        char c;
        const ssize_t n = ::read(0, &c, 1);
        write_all(1, n == 0 ? "eof" : "data");
        return 0;
    }
    if (mode == "argv") {
        for (int i = 2; i < argc; ++i) {
            write_all(1, argv[i]);
            write_all(1, std::string_view("\0", 1));
        }
        return 0;
    }
    if (mode == "whoami") {
        char buffer[4096];
        const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
        write_all(1, std::string_view(buffer, n > 0 ? static_cast<std::size_t>(n) : 0));
        return 0;
    }
    if (mode == "fds") {  // fds [<file>]: the held descriptors on standard output or into <file>
        if (argc > 2) return publish(argv[2], open_descriptors());
        write_all(1, open_descriptors());
        return 0;
    }
    if (mode == "tree") {  // tree <file>: a grandchild; "<own pid> <grandchild pid>" into <file>
        const pid_t grandchild = ::fork();
        if (grandchild < 0) return 97;
        if (grandchild == 0) linger();
        const int published = publish(argv[2], std::to_string(::getpid()) + " " + std::to_string(grandchild));
        if (published != 0) return published;
        linger();
    }
    if (mode == "linger") {  // linger <file>: its pid into <file>, then stays
        const int published = publish(argv[2], std::to_string(::getpid()));
        if (published != 0) return published;
        linger();
    }
    if (mode == "session") {
        write_all(1, getsid(0) == getpid() ? "leader" : "member");
        return 0;
    }
    if (mode == "record") {  // record <file> <args...>: appends its args, NUL-separated, to <file>
        FILE* f = std::fopen(argv[2], "ab");
        if (!f) return 91;
        for (int i = 3; i < argc; ++i) std::fprintf(f, "%s%c", argv[i], 0);
        std::fputc('\n', f);
        std::fclose(f);
        return 0;
    }
    return 65;
}
