#pragma once
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A plain-HTTP server on 127.0.0.1 with an ephemeral port, run by a test. It records every
// request it reads in full and then either answers 200 with a small JSON body or, in silent
// mode, never answers and only notes when the client gives up and closes the connection.
class LoopbackHttpServer {
public:
    enum class Mode { Answer, NeverAnswer };

    struct Request {
        std::string Method;
        std::string Target;
        std::map<std::string, std::string> Headers; // names in lower case
        std::string Body;
        uint32_t ReceivedTick = 0; // GetTickCount() when the request was complete
        uint32_t ClosedTick = 0; // NeverAnswer: when the client closed; 0 while still open
    };

    explicit LoopbackHttpServer(Mode mode = Mode::Answer);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // "http://127.0.0.1:<port>"
    std::string BaseUrl() const;
    std::vector<Request> Requests();
    // Waits up to `ms` until `count` requests were read (NeverAnswer: and, with `closed`, until
    // the clients of all of them closed). True when reached.
    bool WaitForRequests(size_t count, int ms, bool closed = false);

private:
    void AcceptLoop();
    void Serve(int fd);

    Mode FMode;
    int FListen = -1;
    uint16_t FPort = 0;
    bool FStop = false;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<Request> FRequests;
    std::vector<std::thread> FConnections;
    std::thread FAcceptThread;
};

// A loopback port that refuses connections: bound, never listening, held for the object's life.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    std::string BaseUrl() const;

private:
    int FFd = -1;
    uint16_t FPort = 0;
};
