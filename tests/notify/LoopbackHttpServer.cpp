/*
 * Runs a small threaded HTTP listener on the loopback interface for tests and records each request
 * it reads in full. The constructor binds an ephemeral port and starts AcceptLoop, which gives
 * each accepted socket its own Serve thread. Serve parses the request and appends it to FRequests.
 * FMutex guards FStop, FRequests and FConnections, and FChanged wakes WaitForRequests when a
 * request arrives or a silent connection closes. The destructor sets FStop, which every loop
 * checks at least every 20 ms, then joins all threads.
 */
#include "LoopbackHttpServer.h"

#include "Clock.h"
#include "PathText.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Port 0 lets the kernel choose a free port, and getsockname then reads back the one it chose, in
// network byte order.
uint16_t BindLoopback(int fd)
{
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error("bind failed");
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

std::string Trimmed(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Parses the head; false when it is not a request we understand.
bool ParseHead(const std::string& head, LoopbackHttpServer::Request& r)
{
    size_t pos = head.find("\r\n");
    const std::string first = head.substr(0, pos);
    // For "POST /x HTTP/1.1", sp1 is 4 and sp2 is the last blank, so Target is "/x". A line with
    // fewer than two blanks fails.
    const size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1)
        return false;
    r.Method = first.substr(0, sp1);
    r.Target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    // Each pass takes the next CRLF-separated line. Lines without a colon are skipped, and a
    // repeated header name keeps its last value.
    while (pos != std::string::npos && pos + 2 < head.size()) {
        const size_t start = pos + 2;
        pos = head.find("\r\n", start);
        const std::string line = head.substr(start, pos == std::string::npos ? std::string::npos : pos - start);
        const size_t colon = line.find(':');
        if (colon != std::string::npos)
            r.Headers[AsciiLower(line.substr(0, colon))] = Trimmed(line.substr(colon + 1));
    }
    return true;
}
} // namespace

LoopbackHttpServer::LoopbackHttpServer(Mode mode) : FMode(mode)
{
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    FPort = BindLoopback(FListen);
    ::listen(FListen, 16);
    FAcceptThread = std::thread([this] { AcceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    {
        std::lock_guard lock(FMutex);
        FStop = true;
    }
    // The accept thread is joined first so that FConnections stops growing before it is walked
    // without the lock.
    FAcceptThread.join();
    for (std::thread& t : FConnections)
        t.join();
    ::close(FListen);
}

std::string LoopbackHttpServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(FPort); }

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::Requests()
{
    std::lock_guard lock(FMutex);
    return FRequests;
}

bool LoopbackHttpServer::WaitForRequests(size_t count, int ms, bool closed)
{
    std::unique_lock lock(FMutex);
    // The predicate is checked under the lock on entry and after each notify. On timeout, its last
    // result is returned.
    return FChanged.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        if (FRequests.size() < count)
            return false;
        if (closed)
            for (const Request& r : FRequests)
                if (r.ClosedTick == 0)
                    return false;
        return true;
    });
}

void LoopbackHttpServer::AcceptLoop()
{
    for (;;) {
        {
            std::lock_guard lock(FMutex);
            if (FStop)
                return;
        }
        pollfd p {FListen, POLLIN, 0};
        // The 20 ms poll limits how long a stop waits, since a blocking accept would never see
        // FStop.
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(FMutex);
        FConnections.emplace_back([this, fd] { Serve(fd); });
    }
}

// Reads one request per connection. In Answer mode it replies once and closes. In NeverAnswer mode
// it keeps draining until the client closes, then stamps ClosedTick, but only if a request was
// already recorded.
void LoopbackHttpServer::Serve(int fd)
{
    std::string data;
    Request request;
    bool haveRequest = false;
    size_t index = 0;
    char buf[4096];
    for (;;) {
        {
            std::lock_guard lock(FMutex);
            if (FStop)
                break;
        }
        pollfd p {fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            if (haveRequest) {
                std::lock_guard lock(FMutex);
                FRequests[index].ClosedTick = GetTickCount();
                FChanged.notify_all();
            }
            break;
        }
        data.append(buf, static_cast<size_t>(n));
        if (haveRequest)
            continue;
        // The head is parsed again on every chunk until the blank line has arrived and the request
        // line is well formed.
        const size_t end = data.find("\r\n\r\n");
        if (end == std::string::npos || !ParseHead(data.substr(0, end), request))
            continue;
        const auto it = request.Headers.find("content-length");
        const size_t length = it == request.Headers.end() ? 0 : std::stoul(it->second);
        // Example: a head ending at offset 100 with Content-Length 20 needs at least 124 bytes.
        // Without that header, the body is empty.
        if (data.size() < end + 4 + length)
            continue;
        request.Body = data.substr(end + 4, length);
        request.ReceivedTick = GetTickCount();
        haveRequest = true;
        {
            std::lock_guard lock(FMutex);
            // The index is taken under the lock because other Serve threads append too. It is used
            // later to set ClosedTick on the right record.
            index = FRequests.size();
            FRequests.push_back(request);
            FChanged.notify_all();
        }
        if (FMode == Mode::Answer) {
            const std::string body = "{\"ok\":true}";
            std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
            reply += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
            reply += body;
            ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            break;
        }
    }
    ::close(fd);
}

// The socket is bound but never listening, so connection attempts to FPort are refused while the
// fd keeps the port taken.
RefusingPort::RefusingPort()
{
    FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    FPort = BindLoopback(FFd);
}

RefusingPort::~RefusingPort() { ::close(FFd); }

std::string RefusingPort::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(FPort); }
