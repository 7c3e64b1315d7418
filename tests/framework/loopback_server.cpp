#include "loopback_server.hpp"

#include <arpa/inet.h>
#include <chrono>
#include <map>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

#include "navigation_pages.hpp"
#include "test_page.hpp"

namespace window_test {

LoopbackServer::LoopbackServer() {
    // The address stays zeroed apart from family and host, so its port is 0 and bind takes any
    // free port; getsockname then reads back the port that was chosen.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen on the loopback interface");
    }
    port_ = ntohs(address.sin_port);
    // The accepting thread starts only after port_ is known and the socket is listening, so
    // address() is already valid when the first connection is answered.
    thread_ = std::thread([this] { accept_all(); });
}

LoopbackServer::~LoopbackServer() {
    // Releasing first matters: an answer blocked in hold would otherwise never return, and joining
    // its thread below would hang.
    release();
    ::shutdown(listener_, SHUT_RDWR);
    // Shutting the listener down makes the blocked accept4 fail, which ends accept_all, so this
    // join can return.
    thread_.join();
    ::close(listener_);
    // No connection comes any more; the answering threads may still need the lock to end.
    for (const int connection : connections_) ::shutdown(connection, SHUT_RDWR);
    for (std::thread& answering : answering_) answering.join();
    for (const int connection : connections_) ::close(connection);
}

std::string LoopbackServer::address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

bool LoopbackServer::wait_for_hold() {
    std::unique_lock lock(mutex_);
    // The wait is bounded at 60 seconds. The predicate also covers a hold that came before this
    // call began, and spurious wakeups.
    return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return held_; });
}

void LoopbackServer::release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
}

void LoopbackServer::hold() {
    std::unique_lock lock(mutex_);
    held_ = true;
    changed_.notify_all();
    // held_ is set and announced before blocking. Once release has run, released_ stays true, so
    // every later hold returns at once.
    changed_.wait(lock, [this] { return released_; });
}

void LoopbackServer::accept_all() {
    for (;;) {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // Any accept error ends the loop, including the one caused by the destructor's shutdown of
        // the listener.
        if (connection < 0) return;
        std::lock_guard lock(mutex_);
        connections_.push_back(connection);
        // Each connection gets its own thread, so a connection that stays silent never delays the
        // others.
        answering_.emplace_back([this, connection] { answer(connection); });
    }
}

void LoopbackServer::answer(int connection) {
    std::string request;
    char buffer[4096];
    // Reads until the blank line that ends the headers; any body is ignored. End of stream or a
    // read error before that point leaves without writing any reply.
    while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::read(connection, buffer, sizeof buffer);
        if (n <= 0) return;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    static const std::map<std::string, std::string_view> pages{
        {"/", REMOTE_PAGE},         {"/frame", FRAME_PAGE},    {"/leave", LEAVING_PAGE},
        {"/foreign", FOREIGN_PAGE}, {"/hold", FOREIGN_PAGE},   {"/judged", JUDGED_PAGE},
    };
    // Built on each call because "/redirect-hold" points at this server's own port through
    // address().
    const std::map<std::string, std::string> redirects{
        {"/redirect-own", "app://localhost/landing.html"},
        {"/redirect-hold", address() + "hold"},
    };
    // For "GET /hold HTTP/1.1" the next space is at index 9, so substr(4, 5) gives "/hold". A
    // request that does not start with "GET " gets an empty path and falls through to the 404.
    const std::string path = request.starts_with("GET ") ? request.substr(4, request.find(' ', 4) - 4) : "";
    if (path == "/hold") hold();
    std::ostringstream response;
    if (const auto redirect = redirects.find(path); redirect != redirects.end()) {
        response << "HTTP/1.1 302 Found\r\nLocation: " << redirect->second
                 << "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else {
        const auto found = pages.find(path);
        const bool page = found != pages.end();
        const std::string_view body = page ? found->second : std::string_view("not found");
        response << "HTTP/1.1 " << (page ? "200 OK" : "404 Not Found") << "\r\n"
                 << "Content-Type: " << (page ? "text/html; charset=utf-8" : "text/plain") << "\r\n"
                 << "Content-Length: " << body.size() << "\r\nConnection: close\r\n\r\n"
                 << body;
    }
    const std::string bytes = response.str();
    (void)!::write(connection, bytes.data(), bytes.size());
    ::shutdown(connection, SHUT_WR);
}

}  // namespace window_test
