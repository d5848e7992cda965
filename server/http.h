// The HTTP/1.1 side of karvold-server: one thread reads and writes every connection (Beast's
// parser holds each request to its caps), two pools of workers answer the requests
// (the reads, and the submissions).
#pragma once
#include <cstdint>

struct ServerOptions {
    const char* listen;        // "HOST:PORT" ("[::1]:PORT" for IPv6); port 0 takes a free one
    int32_t maxConnections;    // connections open at once; more are answered 503 and closed
    int32_t requestTimeoutMs;  // time for a client to send a whole request (and to read one)
    int32_t submitPerMinute;   // submissions one address may make a minute (0: no limit)
    int32_t submitBurst;       // how many of them may come at once
    int32_t workers;           // threads answering reads, each with its own store connection
    int32_t submitWorkers;     // threads taking submissions (replayed one at a time), the same
};

// Listens and serves until SIGTERM or SIGINT. Prints "karvold-server: listening on HOST:PORT"
// on standard output once it listens. Returns the exit status: 0 after a stop by a signal, 1
// when it cannot listen.
int32_t runServer(const ServerOptions* options);
