// What a 4096 x 4096 frame (16 megapixels) costs through zeb-alpaca's
// ImageBytes, against writing the same bytes to a socket in the same run:
//
// - BM_socket_write: the 44 bytes of metadata and the 32 MiB of pixels
//   written to a loopback TCP connection, at a one-byte request each time,
//   and read at its other end;
// - BM_imagebytes: GET imagearray with Accept: application/imagebytes from
//   the server running in this process, over a loopback connection, the
//   answer read whole by the same reader (the exposure is not timed).
//
// At the end the ratio is printed; docs/performance.md says how to run this
// and what it measured.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "alpaca/server.h"
#include "bench/seconds_reporter.h"

namespace {

constexpr int32_t side = 4096;
constexpr size_t pixel_bytes = size_t(side) * side * 2;
constexpr size_t response_bytes = 44 + pixel_bytes;

int connect_to(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// Reads exactly `count` bytes (the same reader for both benchmarks).
bool read_bytes(int s, std::vector<char>& buffer, size_t count)
{
    size_t got = 0;
    while (got < count) {
        const ssize_t n = recv(s, buffer.data(), std::min(buffer.size(), count - got), 0);
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    return true;
}

void BM_socket_write(benchmark::State& state)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    listen(listener, 1);
    const int reader = connect_to(ntohs(a.sin_port));
    const int writer = accept(listener, nullptr, nullptr);
    const std::vector<char> bytes(response_bytes, 'x');
    // As a server answers requests: one byte asks, the whole answer comes.
    std::thread answer([&] {
        char ask;
        while (recv(writer, &ask, 1, 0) == 1) {
            size_t sent = 0;
            while (sent < bytes.size()) {
                const ssize_t n = send(writer, bytes.data() + sent, bytes.size() - sent, 0);
                if (n <= 0)
                    return;
                sent += size_t(n);
            }
        }
    });
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        send(reader, "?", 1, 0);
        if (!read_bytes(reader, buffer, bytes.size()))
            state.SkipWithError("the socket closed");
    }
    shutdown(reader, SHUT_RDWR);
    answer.join();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(response_bytes));
    close(reader);
    close(writer);
    close(listener);
}

// The server with one 4096 x 4096 camera that has taken an image.
struct ServedImage {
    std::unique_ptr<alpaca::Server> server;
    std::string problem;

    ServedImage()
    {
        const auto dir = std::filesystem::temp_directory_path() / "zeb-alpaca-bench";
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "camera.json") << R"({
  "time_scale": 0.001,
  "usb": [{
    "name": "zebcam0", "product_id": 10, "release": "0x0220", "serial": "ZC10-4096",
    "camera": {"hwrev": "0x0201", "name": "ZC-16M", "array": [4096, 4096],
               "visible": [0, 0, 4096, 4096], "pixel": [9, 9], "sky": {"pattern": "test"}}
  }]
})";
        setenv("ZEB_SIM", (dir / "camera.json").c_str(), 1);
        alpaca::ServerOptions options;
        options.port = 0;
        options.discovery_port = 0;
        options.settings_path = (dir / "settings.json").string();
        server = std::make_unique<alpaca::Server>(options);
        if (!server->start(&problem))
            return;
        httplib::Client client("127.0.0.1", server->port());
        client.set_read_timeout(120, 0);
        client.Put("/api/v1/camera/0/connected", "Connected=true",
                   "application/x-www-form-urlencoded");
        client.Put("/api/v1/camera/0/startexposure", "Duration=0&Light=true",
                   "application/x-www-form-urlencoded");
        for (int i = 0; i < 1200; ++i) {
            auto r = client.Get("/api/v1/camera/0/imageready");
            if (r && r->body.find("\"Value\":true") != std::string::npos)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        problem = "the image did not come";
    }
};

void BM_imagebytes(benchmark::State& state)
{
    static ServedImage served;
    if (!served.problem.empty()) {
        state.SkipWithError(served.problem.c_str());
        return;
    }
    const int s = connect_to(served.server->port());
    const std::string request =
        "GET /api/v1/camera/0/imagearray HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Accept: application/imagebytes\r\n\r\n";
    std::vector<char> buffer(1 << 20);
    bool checked = false;
    for (auto _ : state) {
        send(s, request.data(), request.size(), 0);
        // The head, byte by byte up to its end, then the body whole.
        std::string head;
        char c;
        while (head.size() < 4096 && head.find("\r\n\r\n") == std::string::npos &&
               recv(s, &c, 1, 0) == 1)
            head.push_back(c);
        const auto at = head.find("Content-Length: ");
        const size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
        if (length != response_bytes) {
            state.SkipWithError(("unexpected answer: " + head).c_str());
            break;
        }
        if (!checked) {
            // The first answer checked: the frame's size, and pixels in it.
            std::vector<char> all(length);
            size_t got = 0;
            while (got < length) {
                const ssize_t n = recv(s, all.data() + got, length - got, 0);
                if (n <= 0)
                    break;
                got += size_t(n);
            }
            int32_t width = 0, height = 0;
            std::memcpy(&width, all.data() + 32, 4);
            std::memcpy(&height, all.data() + 36, 4);
            if (got != length || width != side || height != side ||
                std::all_of(all.begin() + 44, all.end(), [](char b) { return b == 0; })) {
                state.SkipWithError("the image is not the camera's");
                break;
            }
            checked = true;
            continue;
        }
        if (!read_bytes(s, buffer, length))
            state.SkipWithError("the connection closed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(response_bytes));
    close(s);
}

BENCHMARK(BM_socket_write)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_imagebytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SecondsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& s = reporter.seconds();
    const auto base = s.find("BM_socket_write/real_time");
    const auto bytes = s.find("BM_imagebytes/real_time");
    if (base != s.end() && bytes != s.end())
        std::printf(
            "\nA 4096 x 4096 frame through ImageBytes: %.2f ms, %.2f x writing its %zu "
            "bytes to a socket (%.2f ms)\n",
            bytes->second * 1e3, bytes->second / base->second, response_bytes, base->second * 1e3);
    benchmark::Shutdown();
    return 0;
}
