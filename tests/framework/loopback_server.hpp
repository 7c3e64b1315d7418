#pragma once
// The window tests' remote pages: an HTTP server on the loopback interface, in the test's process.
//
// GET of a page path answers that page (window_test's remote pages), "/redirect-own" a 302 to an
// own page, "/redirect-hold" a 302 to "/hold" on 127.0.0.1, whose answer (a foreign page) waits
// until the test releases it; anything else 404. Each connection has a thread of its own: the web
// engine may open a connection ahead and send nothing on it for long.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace window_test {

class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();  // releases held answers
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>/".
    std::string address() const;
    // Waits, bounded, until a request for "/hold" has come; false when none came.
    bool wait_for_hold();
    // Lets the answers for "/hold" go, the waiting ones and all later ones.
    void release();

private:
    void accept_all();
    void answer(int connection);
    void hold();

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;      // a request for "/hold" has come
    bool released_ = false;
    std::vector<int> connections_;  // closed when the server ends, so none is reused meanwhile
    std::vector<std::thread> answering_;
};

}  // namespace window_test
