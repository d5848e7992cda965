// karvold-load: the submission side of the server's load measurement, and the cost of one replay.
//   karvold-load --port N --clients 32 --games 3000 RECORDING   # sends variants of RECORDING
//   karvold-load --verify-only RECORDING [--runs 21]             # replays it in this process
// Each variant is the recording with one more comment line: the same game, a new entry.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "server/verify.h"

// Loads a server over loopback and measures its answers, or times the replay alone in this
// process. main reads the recording, then either hands it to verifyOnly or starts one thread per
// client, each with its own connection. The threads draw game numbers from a shared atomic
// counter, build a variant of the recording, and time each submit with sinceMs. After the join,
// main merges the latencies, prints the rate and percentiles, and turns the counts into the exit
// status.
static double sinceMs(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Nearest-rank percentile with p from 0 to 1. Sorting works on a copy, so the caller's order
// stays. With 21 values and p 0.5, 0.5 * 20 + 0.5 is 10.5, cut to index 10, the middle one. An
// empty list gives 0, as when every request failed.
static double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t at = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[at];
}

// The caller owns the returned descriptor and must close it; on -1 nothing is left open.
static int connectTo(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    // Without this the kernel may hold back a small last segment until earlier data is
    // acknowledged, and that wait would show up in the latencies.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// One POST on fd; the status, or 0 when the connection failed.
static int submit(int fd, const std::string& body) {
    std::string request =
        "POST /api/v1/games?initials=LOD HTTP/1.1\r\nHost: 127.0.0.1\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    size_t sent = 0;
    while (sent < request.size()) {
        // send may take only part of the request, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error return; otherwise SIGPIPE would end the whole process.
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return 0;
        sent += static_cast<size_t>(n);
    }
    std::string reply;
    char buffer[8192];
    size_t headerEnd = std::string::npos;
    size_t length = 0;
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return 0;
        reply.append(buffer, static_cast<size_t>(n));
        // The header end is looked for in everything received so far, since the blank line may be
        // split between two reads. Once found, it and the body length stay fixed.
        if (headerEnd == std::string::npos) {
            headerEnd = reply.find("\r\n\r\n");
            if (headerEnd == std::string::npos) continue;
            const size_t at = reply.find("Content-Length: ");
            // 16 is the length of "Content-Length: ". A missing header gives npos, which is not
            // below headerEnd, so the body counts as empty; so does a match inside the body.
            length = at < headerEnd ? std::strtoul(reply.c_str() + at + 16, nullptr, 10) : 0;
        }
        // The whole body must be read before returning, because the connection is reused and
        // leftover bytes would be taken for the start of the next reply.
        if (reply.size() >= headerEnd + 4 + length) break;
    }
    // The status follows the 9 characters of "HTTP/1.1 ", and atoi stops at the space after it:
    // "HTTP/1.1 201 Created" gives 201.
    return reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0;
}

// Needs runs of at least 1, which main checks. Every run overwrites result, so the line printed
// describes the last one; a rejected recording prints its reason and still returns 0.
static int verifyOnly(const std::string& recording, int runs) {
    const VerifyCaps caps = defaultVerifyCaps();
    std::vector<double> times;
    VerifyResult result{};
    for (int i = 0; i < runs; i++) {
        const auto start = std::chrono::steady_clock::now();
        verifyRecording(recording.data(), recording.size(), &caps, &result);
        times.push_back(sinceMs(start));
    }
    std::printf("replay: %s score %d level %d ticks %lld; %d runs, median %.3f ms, min %.3f ms\n",
                result.state == VERIFY_VERIFIED ? "verified" : result.reason, result.score,
                result.level, static_cast<long long>(result.ticks), runs, percentile(times, 0.5),
                percentile(times, 0.0));
    return 0;
}

int main(int argc, char** argv) {
    int port = 0, clients = 32, games = 1000, runs = 21, verifyMode = 0;
    const char* path = nullptr;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        // An option that is last on the line, with no value after it, fails this test and falls
        // through to the unknown option message.
        if (a == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (a == "--clients" && i + 1 < argc) {
            clients = std::atoi(argv[++i]);
        } else if (a == "--games" && i + 1 < argc) {
            games = std::atoi(argv[++i]);
        } else if (a == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (a == "--verify-only") {
            verifyMode = 1;
        } else if (path == nullptr && a[0] != '-') {
            path = argv[i];
        } else {
            std::fprintf(stderr, "karvold-load: unknown option '%s'\n", argv[i]);
            return 2;
        }
    }
    std::ifstream file(path != nullptr ? path : "", std::ios::binary);
    const std::string recording((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
    if (path == nullptr || recording.empty() || clients < 1 || runs < 1) {
        std::fprintf(stderr,
                     "usage: karvold-load --port N [--clients C] [--games G] RECORDING\n"
                     "       karvold-load --verify-only [--runs R] RECORDING\n");
        return 2;
    }
    if (verifyMode) return verifyOnly(recording, runs);
    // The comment line goes in after the recording's first line, which stays first. With no
    // newline at all, npos + 1 wraps to 0 and the comment goes in front.
    const size_t firstLine = recording.find('\n') + 1;
    // Together with the game number this makes each body differ, also from those of a run started
    // in another second.
    const long stamp = static_cast<long>(std::time(nullptr));
    std::atomic<int> next{0}, created{0}, other{0}, failed{0};
    // Sized before the threads start, and each thread appends only to its own slot, so no lock is
    // needed.
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; c++) {
        threads.emplace_back([&, c] {
            int fd = connectTo(port);
            // The atomic increment gives each number to one thread only. A thread stops at the
            // first number not below games, so fast clients take on more of the work.
            for (int n = next++; n < games; n = next++) {
                const std::string body = recording.substr(0, firstLine) + "# load " +
                                         std::to_string(stamp) + "-" + std::to_string(n) + "\n" +
                                         recording.substr(firstLine);
                const auto sentAt = std::chrono::steady_clock::now();
                int status = fd >= 0 ? submit(fd, body) : 0;
                // After a failure the connection's state is unknown, so it is replaced. The game
                // is counted as failed, not sent again, and adds no latency.
                if (status == 0) {
                    if (fd >= 0) close(fd);
                    fd = connectTo(port);
                    failed++;
                    continue;
                }
                latencies[static_cast<size_t>(c)].push_back(sinceMs(sentAt));
                (status == 201 ? created : other)++;
            }
            if (fd >= 0) close(fd);
        });
    }
    for (std::thread& t : threads) t.join();
    const double seconds = sinceMs(start) / 1000.0;
    std::vector<double> all;
    for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    std::printf(
        "submissions: %d clients, %d games in %.2f s: %.0f/s; 201: %d, other: %d, "
        "failed: %d; latency p50 %.2f ms, p99 %.2f ms\n",
        clients, games, seconds, (created + other) / seconds, created.load(), other.load(),
        failed.load(), percentile(all, 0.5), percentile(all, 0.99));
    return failed == 0 && other == 0 ? 0 : 1;
}
