#pragma once
// A small HTTP/1.1 server on 127.0.0.1 and an ephemeral port for the network features' tests.
// Each path answers as scripted (status, body, extra header lines, a delay before answering, or
// never); every request is recorded with its method, path and form fields (URL-encoded or
// multipart, file parts with their file name and bytes). One thread accepts, one thread serves
// each connection; stop() (or the destructor) ends a delayed or silent answer at once.
//
// Threads: script and read from the test's thread; the server's threads serve.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ostrel_test {

class LoopbackHttpServer {
public:
    struct Answer {
        int status = 200;
        std::string body;
        // Whole header lines without their line ends ("Location: https://...").
        std::vector<std::string> headers;
        std::chrono::milliseconds delay{0};
        // Accepts and reads the request, then never answers.
        bool silent = false;
    };
    struct Field {
        std::string value;
        // Set for a file part of a multipart form.
        std::string fileName;
    };
    struct Request {
        std::string method;
        std::string path;
        std::string contentType;
        std::string body;
        std::map<std::string, Field> fields;
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>".
    std::string address() const;
    // How `path` answers from now on; unscripted paths answer 404.
    void script(const std::string& path, Answer answer);
    // Requests received so far, oldest first.
    std::vector<Request> requests() const;
    // Waits (at most `deadline`) until `count` requests arrived; answers whether they did.
    bool waitForRequests(size_t count, std::chrono::seconds deadline = std::chrono::seconds(60)) const;
    void stop();

    // The fields of a form body as the server records them (also used on bodies built elsewhere).
    static std::map<std::string, Field> parseForm(const std::string& contentType, const std::string& body);

private:
    void acceptLoop();
    void serve(int fd);

    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    uint16_t port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, Answer> answers_;
    std::vector<Request> requests_;
    bool stopping_ = false;
    std::thread acceptor_;
    std::vector<std::thread> connections_;
};

} // namespace ostrel_test
