// How long the HTTP client takes to go while its request waits on a server that took the
// connection and never answers: what a quit during a start-up news fetch waits for. The client
// is made, its request reaches the server (the listening socket accepts it), then the clock
// runs over the client's end (the cancel and the worker's join).
#include "plat/net/HttpClient.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

void BM_HttpClientEndsWhileWaitingOnASilentServer(benchmark::State& state)
{
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (server < 0 || bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(server, 16) != 0 || getsockname(server, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        state.SkipWithError("no loopback socket");
        return;
    }
    setenv("no_proxy", "127.0.0.1", 1);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/tarsilHq-web/NewsFeed";
    for (auto _ : state) {
        auto client = std::make_unique<ostrel_plat::HttpClient>([](ostrel_plat::HttpReply) {});
        ostrel_plat::HttpRequest request;
        request.url = url;
        request.fields = {{"udid", "bench", {}}};
        client->post(request);
        // The request is on its way once the connection is taken; nobody ever answers it.
        const int connection = accept(server, nullptr, nullptr);
        const auto start = std::chrono::steady_clock::now();
        client.reset();
        const auto end = std::chrono::steady_clock::now();
        if (connection >= 0) close(connection);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    close(server);
}

BENCHMARK(BM_HttpClientEndsWhileWaitingOnASilentServer)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
