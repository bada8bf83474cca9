/*
 * Serves scripted HTTP answers to tests over loopback sockets. The constructor binds a port and
 * starts the accepting thread, which hands each connection to a thread of its own; that thread
 * reads one request, records it, waits if the script says so, replies and closes. Scripts,
 * recorded requests and the stop flag share one mutex, and one condition variable signals both new
 * requests and stopping. A byte in the wake pipe ends the waits on sockets, so that stopping can
 * join the threads.
 */
#include "support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace ostrel_test {

namespace {

std::string lowerCopy(std::string text)
{
    // The cast matters: std::tolower is undefined for a negative char other than EOF, which a byte
    // above 127 can be.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Finds a header by its name in any case and returns the value in its original case, or an empty
// string when it is absent. The name must follow a line end, so the first line of `head` is never
// matched.
std::string headerValue(const std::string& head, const std::string& name)
{
    const std::string lower = lowerCopy(head);
    const std::string key = "\r\n" + lowerCopy(name) + ":";
    const size_t at = lower.find(key);
    if (at == std::string::npos) return {};
    size_t start = at + key.size();
    while (start < head.size() && head[start] == ' ') ++start;
    // Lower-casing keeps the length, so an offset found in `lower` is valid in `head` too.
    const size_t end = head.find("\r\n", start);
    return head.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes form text: "a+b%21" becomes "a b!". A '%' without two hex digits after it is kept as it
// stands.
std::string percentDecoded(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string quotedParam(const std::string& header, const std::string& name)
{
    const std::string key = name + "=\"";
    const size_t at = header.find(key);
    if (at == std::string::npos) return {};
    const size_t end = header.find('"', at + key.size());
    return header.substr(at + key.size(), end - at - key.size());
}

// Waits until `fd` is readable or the wake pipe is; false when woken (the server stops).
bool waitReadable(int fd, int wakeFd)
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    for (;;) {
        // No timeout: only input, an error or hang-up on a descriptor, or the wake byte ends the
        // wait. An error on `fd` counts as readable here, and the accept or recv that follows
        // reports it.
        const int n = ::poll(fds, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // Checked before `fd`, so stopping wins even when input is waiting as well.
        if (fds[1].revents) return false;
        return true;
    }
}

void sendAll(int fd, const std::string& data)
{
    size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would end the test process. send may take only part of the data, hence the loop.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += size_t(n);
    }
}

const char* reasonFor(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0 || ::pipe2(wakePipe_, O_CLOEXEC) != 0) throw std::runtime_error("loopback server: no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free one; getsockname below reads back which it was.
    address.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd_, 16) != 0)
        throw std::runtime_error("loopback server: cannot listen");
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, because the thread uses the listening socket and the wake pipe at once.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The threads must be joined before the descriptors they poll are closed.
    stop();
    ::close(listenFd_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
}

std::string LoopbackHttpServer::address() const { return "http://127.0.0.1:" + std::to_string(port_); }

void LoopbackHttpServer::script(const std::string& path, Answer answer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces an earlier script for the path. A request already being answered keeps the copy it
    // took.
    answers_[path] = std::move(answer);
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

bool LoopbackHttpServer::waitForRequests(size_t count, std::chrono::seconds deadline) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] { return requests_.size() >= count; });
}

void LoopbackHttpServer::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        // Set under the mutex so that a connection thread cannot test the flag, miss the
        // notification and then sleep on.
        stopping_ = true;
    }
    changed_.notify_all();
    // Nobody reads this byte, so the pipe stays readable and one write wakes every thread that
    // polls it, now or later.
    const char byte = 1;
    (void)!::write(wakePipe_[1], &byte, 1);
    // The acceptor goes first: it alone adds to `connections_`, so after this join the list no
    // longer changes.
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread& connection : connections_) connection.join();
}

void LoopbackHttpServer::acceptLoop()
{
    for (;;) {
        if (!waitReadable(listenFd_, wakePipe_[0])) return;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        connections_.emplace_back([this, fd] {
            serve(fd);
            ::close(fd);
        });
    }
}

// Handles one request; each early return leaves the closing of `fd` to the thread that called it.
void LoopbackHttpServer::serve(int fd)
{
    std::string data;
    char buffer[16384];
    size_t headEnd = std::string::npos;
    auto readMore = [&]() -> bool {
        if (!waitReadable(fd, wakePipe_[0])) return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        data.append(buffer, size_t(n));
        return true;
    };
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos)
        if (!readMore()) return;
    // Keeps the last header's line end, without the blank line.
    const std::string head = data.substr(0, headEnd + 2);
    Request request;
    const size_t firstSpace = head.find(' ');
    const size_t secondSpace = head.find(' ', firstSpace + 1);
    request.method = head.substr(0, firstSpace);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, giving "/a". A query string stays part of
    // the path, so a script must name it too.
    request.path = head.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    request.contentType = headerValue(head, "Content-Type");
    // A missing Content-Length parses as 0, which means an empty body.
    const size_t length = size_t(std::strtoull(headerValue(head, "Content-Length").c_str(), nullptr, 10));
    // Such a client holds its body back until it is told to go on, so this has to precede the body
    // loop.
    if (lowerCopy(headerValue(head, "Expect")) == "100-continue") sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
    // Body bytes may have arrived with the head. With the head ending at 100 and a length of 20,
    // 124 bytes are needed in all.
    while (data.size() < headEnd + 4 + length)
        if (!readMore()) return;
    request.body = data.substr(headEnd + 4, length);
    request.fields = parseForm(request.contentType, request.body);

    Answer answer;
    answer.status = 404;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = answers_.find(request.path);
        if (it != answers_.end()) answer = it->second;
        // Recorded before any delay, so a test can wait for a request whose answer is late or
        // never comes.
        requests_.push_back(request);
    }
    changed_.notify_all();
    if (answer.silent || answer.delay.count() > 0) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (answer.silent)
            changed_.wait(lock, [&] { return stopping_; });
        else
            changed_.wait_for(lock, answer.delay, [&] { return stopping_; });
        // Woken by stopping: the connection closes without an answer.
        if (stopping_) return;
    }
    std::string reply = "HTTP/1.1 " + std::to_string(answer.status) + " " + reasonFor(answer.status) + "\r\n";
    reply += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    reply += "Content-Type: text/plain; charset=utf-8\r\nConnection: close\r\n";
    for (const std::string& line : answer.headers) reply += line + "\r\n";
    reply += "\r\n" + answer.body;
    sendAll(fd, reply);
}

std::map<std::string, LoopbackHttpServer::Field> LoopbackHttpServer::parseForm(const std::string& contentType,
                                                                               const std::string& body)
{
    std::map<std::string, Field> fields;
    const std::string type = lowerCopy(contentType);
    // A prefix test, so parameters such as a charset may follow the type.
    if (type.rfind("application/x-www-form-urlencoded", 0) == 0) {
        size_t start = 0;
        while (start < body.size()) {
            size_t end = body.find('&', start);
            if (end == std::string::npos) end = body.size();
            const std::string pair = body.substr(start, end - start);
            const size_t eq = pair.find('=');
            // A pair without '=' is dropped, and a repeated name keeps its last value.
            if (eq != std::string::npos) fields[percentDecoded(pair.substr(0, eq))].value = percentDecoded(pair.substr(eq + 1));
            start = end + 1;
        }
        return fields;
    }
    if (type.rfind("multipart/form-data", 0) != 0) return fields;
    // Taken from the original text, since a boundary is case-sensitive.
    const size_t at = contentType.find("boundary=");
    if (at == std::string::npos) return fields;
    std::string boundary = contentType.substr(at + 9);
    if (!boundary.empty() && boundary.front() == '"') boundary = boundary.substr(1, boundary.find('"', 1) - 1);
    const std::string marker = "--" + boundary;
    size_t pos = body.find(marker);
    while (pos != std::string::npos) {
        pos += marker.size();
        if (body.compare(pos, 2, "--") == 0) break;
        pos += 2; // the line end after the marker
        const size_t partHeadEnd = body.find("\r\n\r\n", pos);
        if (partHeadEnd == std::string::npos) break;
        // The leading line end lets headerValue find the part's first header too.
        const std::string partHead = "\r\n" + body.substr(pos, partHeadEnd - pos + 2);
        // The line end before the next marker belongs to the marker, not to the value.
        const size_t next = body.find("\r\n" + marker, partHeadEnd + 4);
        if (next == std::string::npos) break;
        const std::string disposition = headerValue(partHead, "Content-Disposition");
        Field field;
        field.value = body.substr(partHeadEnd + 4, next - partHeadEnd - 4);
        field.fileName = quotedParam(disposition, "filename");
        fields[quotedParam(disposition, "name")] = std::move(field);
        // Skips that line end, so `pos` is at the marker again, as the loop expects.
        pos = next + 2;
    }
    return fields;
}

} // namespace ostrel_test
