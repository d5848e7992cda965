// The connection loop: epoll on one thread, Beast's request parser fed from each socket's bytes,
// requests handed to the workers and their answers written back.
#include "server/http.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/request_parser.h"
#include "server/routes.h"
#include "server/store.h"

namespace http = boost::beast::http;
using Parser = RequestParser;

enum ConnectionState : int32_t {
    CONNECTION_FREE = 0,
    CONNECTION_READING = 1,   // waiting for (the rest of) a request
    CONNECTION_WORKING = 2,   // a worker has the request
    CONNECTION_WRITING = 3,   // the answer is going out
    CONNECTION_DRAINING = 4,  // answered and closing: what the client still sends is read away
};

struct Connection {
    int fd;
    uint32_t generation;
    int32_t state;
    int32_t closeAfter;
    int32_t continueSent;
    int64_t deadline;
    std::string in;
    std::string out;
    size_t sent;
    std::unique_ptr<Parser> parser;
    unsigned char address[16];  // the rate limit's key: the IPv4 address, or the IPv6 /64
};

struct Job {
    int32_t slot;
    uint32_t generation;
    int32_t keepAlive;
    int32_t head;
    HttpRequest request;
};

struct Answer {
    int32_t slot;
    uint32_t generation;
    int32_t close;
    std::string text;
};

// Tags of the epoll events that are not connections.
constexpr uint64_t TAG_LISTEN = UINT64_MAX;
constexpr uint64_t TAG_ANSWERS = UINT64_MAX - 1;
constexpr uint64_t TAG_SIGNAL = UINT64_MAX - 2;

static std::vector<Connection> connections;
static std::vector<int32_t> freeSlots;
// A few slots past the cap, only to answer 503 and close without resetting the connection.
constexpr int32_t RESERVE_SLOTS = 64;
static std::vector<int32_t> reserveSlots;
static int epollFd = -1;
static int answersFd = -1;
static const ServerOptions* options = nullptr;

// Two queues, each with workers of its own: submissions wait their turn at the rules (one
// replay at a time) without holding up the boards, the games and the page.
enum JobKind : int32_t {
    JOBS_READING = 0,
    JOBS_SUBMITTING = 1,
};
struct JobQueue {
    std::mutex lock;
    std::condition_variable waiting;
    std::deque<Job> jobs;
};
static JobQueue queues[2];
static int32_t stopping = 0;
static std::mutex answersLock;
static std::deque<Answer> answers;

static int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

static std::string formatResponse(const HttpResponse* r, int32_t keepAlive, int32_t head) {
    char start[256];
    std::snprintf(start, sizeof start,
                  "HTTP/1.1 %d %s\r\nServer: karvold-server\r\nContent-Length: %zu\r\n"
                  "Connection: %s\r\n",
                  r->status, statusText(r->status), r->body.size(),
                  keepAlive ? "keep-alive" : "close");
    std::string text = start;
    if (!r->contentType.empty()) text += "Content-Type: " + r->contentType + "\r\n";
    text += r->headers;
    text += "\r\n";
    if (!head) text += r->body;
    return text;
}

// ---- The workers

static void workerLoop(int32_t kind) {
    JobQueue* queue = &queues[kind];
    Store* store = openStore();
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> hold(queue->lock);
            queue->waiting.wait(hold, [queue] { return stopping || !queue->jobs.empty(); });
            if (queue->jobs.empty()) break;
            job = std::move(queue->jobs.front());
            queue->jobs.pop_front();
        }
        HttpResponse response;
        handleRequest(store, &job.request, &response);
        Answer answer{job.slot, job.generation, !job.keepAlive,
                      formatResponse(&response, job.keepAlive, job.head)};
        {
            std::lock_guard<std::mutex> hold(answersLock);
            answers.push_back(std::move(answer));
        }
        const uint64_t one = 1;
        if (write(answersFd, &one, sizeof one) < 0) {
            // The counter is full only with 2^64 answers unread: the loop reads it anyway.
        }
    }
    closeStore(store);
}

// ---- Connections

static void closeConnection(int32_t slot) {
    Connection* c = &connections[static_cast<size_t>(slot)];
    epoll_ctl(epollFd, EPOLL_CTL_DEL, c->fd, nullptr);
    close(c->fd);
    c->fd = -1;
    c->state = CONNECTION_FREE;
    c->generation++;
    c->in.clear();
    c->in.shrink_to_fit();
    c->out.clear();
    c->out.shrink_to_fit();
    c->parser.reset();
    (slot < options->maxConnections ? freeSlots : reserveSlots).push_back(slot);
}

static void watch(int32_t slot, uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.u64 = static_cast<uint64_t>(slot);
    epoll_ctl(epollFd, EPOLL_CTL_MOD, connections[static_cast<size_t>(slot)].fd, &event);
}

static void startReading(int32_t slot);

// Writes what is left of the answer; when it is all out, reads the next request or closes.
static void writeOut(int32_t slot) {
    Connection* c = &connections[static_cast<size_t>(slot)];
    while (c->sent < c->out.size()) {
        const ssize_t n =
            send(c->fd, c->out.data() + c->sent, c->out.size() - c->sent, MSG_NOSIGNAL);
        if (n > 0) {
            c->sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            watch(slot, EPOLLOUT);
            return;
        }
        if (n < 0 && errno == EINTR) continue;
        closeConnection(slot);
        return;
    }
    if (c->closeAfter) {
        // The client learns of the end after the answer; what it still sends (the rest of a body
        // too large) is read and dropped for a moment, so that the close does not reset the
        // connection before the answer is read.
        shutdown(c->fd, SHUT_WR);
        c->state = CONNECTION_DRAINING;
        c->in.clear();
        c->parser.reset();
        c->deadline = nowMs() + 1000;
        watch(slot, EPOLLIN);
        return;
    }
    startReading(slot);
}

static void answer(int32_t slot, const HttpResponse* response, int32_t close) {
    Connection* c = &connections[static_cast<size_t>(slot)];
    c->out = formatResponse(response, !close, 0);
    c->sent = 0;
    c->closeAfter = close;
    c->state = CONNECTION_WRITING;
    c->deadline = nowMs() + options->requestTimeoutMs;
    writeOut(slot);
}

static void answerError(int32_t slot, int32_t status, const char* message) {
    HttpResponse response;
    response = HttpResponse{status, "", "", ""};
    errorResponse(&response, status, message);
    answer(slot, &response, 1);
}

// ---- The submission rate of each address: a bucket of tokens, refilled over the minute.

struct RateBucket {
    unsigned char address[16];
    double tokens;
    int64_t at;
    int32_t used;
};
constexpr int32_t RATE_BUCKETS = 4096;
static RateBucket buckets[RATE_BUCKETS];

// 0 when the address may submit now, else the seconds until it may.
static int32_t rateWait(const unsigned char* address) {
    if (options->submitPerMinute <= 0) return 0;
    uint32_t h = 2166136261u;
    for (int32_t i = 0; i < 16; i++) h = (h ^ address[i]) * 16777619u;
    RateBucket* b = &buckets[h % RATE_BUCKETS];
    const int64_t now = nowMs();
    const double perMs = options->submitPerMinute / 60000.0;
    if (!b->used || std::memcmp(b->address, address, 16) != 0) {
        // A new address (or one that shares the bucket with an address long gone) starts full.
        std::memcpy(b->address, address, 16);
        b->tokens = options->submitBurst;
        b->at = now;
        b->used = 1;
    }
    b->tokens += static_cast<double>(now - b->at) * perMs;
    if (b->tokens > options->submitBurst) b->tokens = options->submitBurst;
    b->at = now;
    if (b->tokens >= 1.0) {
        b->tokens -= 1.0;
        return 0;
    }
    return static_cast<int32_t>((1.0 - b->tokens) / perMs / 1000.0) + 1;
}

// ---- Requests

static void dispatch(int32_t slot) {
    Connection* c = &connections[static_cast<size_t>(slot)];
    Parser::value_type& message = c->parser->get();
    Job job;
    job.slot = slot;
    job.generation = c->generation;
    job.keepAlive = message.keep_alive();
    const http::verb verb = message.method();
    job.head = verb == http::verb::head;
    job.request.method = verb == http::verb::get    ? METHOD_GET
                         : verb == http::verb::head ? METHOD_HEAD
                         : verb == http::verb::post ? METHOD_POST
                                                    : METHOD_OTHER;
    job.request.target = std::string(message.target());
    job.request.body = std::move(message.body());
    c->parser.reset();
    const std::string& target = job.request.target;
    const int32_t submitting = job.request.method == METHOD_POST &&
                               target.compare(0, 13, "/api/v1/games") == 0 &&
                               (target.size() == 13 || target[13] == '?');
    if (submitting) {
        const int32_t wait = rateWait(c->address);
        if (wait > 0) {
            HttpResponse response{429, "", "", ""};
            errorResponse(&response, 429, "too many games from this address: wait a little");
            response.headers += "Retry-After: " + std::to_string(wait) + "\r\n";
            c->out = formatResponse(&response, job.keepAlive, 0);
            c->sent = 0;
            c->closeAfter = !job.keepAlive;
            c->state = CONNECTION_WRITING;
            c->deadline = nowMs() + options->requestTimeoutMs;
            writeOut(slot);
            return;
        }
    }
    c->state = CONNECTION_WORKING;
    watch(slot, 0);
    JobQueue* queue = &queues[submitting ? JOBS_SUBMITTING : JOBS_READING];
    {
        std::lock_guard<std::mutex> hold(queue->lock);
        queue->jobs.push_back(std::move(job));
    }
    queue->waiting.notify_one();
}

// Feeds the bytes read so far to the parser; dispatches a whole request.
static void parse(int32_t slot) {
    Connection* c = &connections[static_cast<size_t>(slot)];
    if (c->in.empty()) return;
    if (!c->parser) {
        c->parser = std::make_unique<Parser>();
        limitParser(c->parser.get());
        c->continueSent = 0;
    }
    boost::beast::error_code error;
    while (!c->in.empty() && !c->parser->is_done()) {
        const size_t used = c->parser->put(boost::asio::buffer(c->in.data(), c->in.size()), error);
        c->in.erase(0, used);
        if (error == http::error::need_more) {
            error = {};
            break;
        }
        if (error) break;
        if (used == 0) break;
    }
    if (error == http::error::body_limit) {
        answerError(slot, 413, "the body is larger than 1 MB");
        return;
    }
    if (error == http::error::header_limit) {
        answerError(slot, 431, "the request's header is larger than 8 KB");
        return;
    }
    if (error) {
        answerError(slot, 400, "not an HTTP/1.1 request this server reads");
        return;
    }
    if (c->parser->is_done()) {
        dispatch(slot);
        return;
    }
    // A client that asks before it sends its body is told to go on.
    if (c->parser->is_header_done() && !c->continueSent) {
        const auto expect = c->parser->get().find(http::field::expect);
        if (expect != c->parser->get().end() &&
            boost::beast::iequals(expect->value(), "100-continue")) {
            static const char CONTINUE[] = "HTTP/1.1 100 Continue\r\n\r\n";
            if (send(c->fd, CONTINUE, sizeof CONTINUE - 1, MSG_NOSIGNAL) < 0) {
                // The client goes on without it after a while, as the standard lets it.
            }
        }
        c->continueSent = 1;
    }
}

static void startReading(int32_t slot) {
    Connection* c = &connections[static_cast<size_t>(slot)];
    c->state = CONNECTION_READING;
    c->out.clear();
    c->sent = 0;
    c->closeAfter = 0;
    c->deadline = nowMs() + options->requestTimeoutMs;
    watch(slot, EPOLLIN);
    parse(slot);  // a request sent right behind the last one
}

static void drain(int32_t slot) {
    Connection* c = &connections[static_cast<size_t>(slot)];
    char buffer[65536];
    for (;;) {
        const ssize_t n = recv(c->fd, buffer, sizeof buffer, 0);
        if (n > 0) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0 && errno == EINTR) continue;
        closeConnection(slot);
        return;
    }
}

static void readIn(int32_t slot) {
    Connection* c = &connections[static_cast<size_t>(slot)];
    char buffer[65536];
    for (;;) {
        const ssize_t n = recv(c->fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            c->in.append(buffer, static_cast<size_t>(n));
            // More than a whole request can be never needs holding: the parser says no first.
            if (c->in.size() > static_cast<size_t>(BODY_LIMIT + HEADER_LIMIT) + 65536) break;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n < 0 && errno == EINTR) continue;
        closeConnection(slot);
        return;
    }
    parse(slot);
}

static void acceptAll(int listenFd) {
    for (;;) {
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        const int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &size,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        const int32_t full = freeSlots.empty();
        if (full && reserveSlots.empty()) {
            close(fd);
            continue;
        }
        std::vector<int32_t>& pool = full ? reserveSlots : freeSlots;
        const int32_t slot = pool.back();
        pool.pop_back();
        Connection* c = &connections[static_cast<size_t>(slot)];
        c->fd = fd;
        std::memset(c->address, 0, sizeof c->address);
        if (peer.ss_family == AF_INET) {
            std::memcpy(c->address, &reinterpret_cast<sockaddr_in*>(&peer)->sin_addr, 4);
        } else if (peer.ss_family == AF_INET6) {
            // An IPv4 client on a dual-stack socket is its IPv4 address; an IPv6 one is its /64,
            // the least a site is given, so that one network cannot pass as many addresses.
            const in6_addr* a = &reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr;
            if (IN6_IS_ADDR_V4MAPPED(a)) {
                std::memcpy(c->address, a->s6_addr + 12, 4);
            } else {
                std::memcpy(c->address, a->s6_addr, 8);
                c->address[15] = 6;  // never the same key as an IPv4 address
            }
        }
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = static_cast<uint64_t>(slot);
        epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event);
        c->state = CONNECTION_READING;
        c->closeAfter = 0;
        c->deadline = nowMs() + options->requestTimeoutMs;
        if (full) {
            HttpResponse busy{503, "", "", ""};
            errorResponse(&busy, 503, "the server has all the connections it takes");
            answer(slot, &busy, 1);
        }
    }
}

static void takeAnswers() {
    uint64_t count = 0;
    if (read(answersFd, &count, sizeof count) < 0) {
        // Nothing counted: the queue is read all the same.
    }
    std::deque<Answer> ready;
    {
        std::lock_guard<std::mutex> hold(answersLock);
        ready.swap(answers);
    }
    for (Answer& a : ready) {
        Connection* c = &connections[static_cast<size_t>(a.slot)];
        if (c->generation != a.generation || c->state != CONNECTION_WORKING) continue;
        c->out = std::move(a.text);
        c->sent = 0;
        c->closeAfter = a.close;
        c->state = CONNECTION_WRITING;
        c->deadline = nowMs() + options->requestTimeoutMs;
        writeOut(a.slot);
    }
}

// Connections past their time: a request not sent whole in time is answered 408, an idle one
// closed, an answer the client does not take dropped.
static void expire() {
    const int64_t now = nowMs();
    for (size_t i = 0; i < connections.size(); i++) {
        Connection* c = &connections[i];
        if (c->state == CONNECTION_FREE || c->state == CONNECTION_WORKING) continue;
        if (c->deadline > now) continue;
        const int32_t slot = static_cast<int32_t>(i);
        if (c->state == CONNECTION_READING && (c->parser || !c->in.empty())) {
            answerError(slot, 408, "the request took too long to arrive");
            if (c->state != CONNECTION_FREE) closeConnection(slot);
        } else {
            closeConnection(slot);
        }
    }
}

static int openListener(const char* listen, char* shown, size_t shownSize) {
    std::string text = listen;
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return -1;
    std::string host = text.substr(0, colon);
    const std::string port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found) != 0) {
        return -1;
    }
    int fd = -1;
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 4096) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) return -1;
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
    char address[INET6_ADDRSTRLEN] = "?";
    int boundPort = 0;
    if (bound.ss_family == AF_INET6) {
        const sockaddr_in6* a = reinterpret_cast<sockaddr_in6*>(&bound);
        inet_ntop(AF_INET6, &a->sin6_addr, address, sizeof address);
        boundPort = ntohs(a->sin6_port);
        std::snprintf(shown, shownSize, "[%s]:%d", address, boundPort);
    } else {
        const sockaddr_in* a = reinterpret_cast<sockaddr_in*>(&bound);
        inet_ntop(AF_INET, &a->sin_addr, address, sizeof address);
        boundPort = ntohs(a->sin_port);
        std::snprintf(shown, shownSize, "%s:%d", address, boundPort);
    }
    return fd;
}

int32_t runServer(const ServerOptions* given) {
    options = given;
    // Room for every connection the cap allows, and the store's own files.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        const rlim_t wanted = static_cast<rlim_t>(options->maxConnections) + RESERVE_SLOTS + 256;
        if (files.rlim_cur < wanted) {
            files.rlim_cur = files.rlim_max == RLIM_INFINITY || files.rlim_max > wanted
                                 ? wanted
                                 : files.rlim_max;
            setrlimit(RLIMIT_NOFILE, &files);
        }
    }
    char shown[96];
    const int listenFd = openListener(options->listen, shown, sizeof shown);
    if (listenFd < 0) {
        std::fprintf(stderr, "karvold-server: cannot listen on '%.64s': %s\n", options->listen,
                     std::strerror(errno));
        return 1;
    }
    // The stop signals arrive as events of the loop; the workers never see them.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    signal(SIGPIPE, SIG_IGN);
    const int signalFd = signalfd(-1, &stops, SFD_NONBLOCK | SFD_CLOEXEC);
    epollFd = epoll_create1(EPOLL_CLOEXEC);
    answersFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    const int32_t slots = options->maxConnections + RESERVE_SLOTS;
    connections = std::vector<Connection>(static_cast<size_t>(slots));
    for (int32_t i = slots - 1; i >= 0; i--) {
        connections[static_cast<size_t>(i)].fd = -1;
        (i < options->maxConnections ? freeSlots : reserveSlots).push_back(i);
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = TAG_LISTEN;
    epoll_ctl(epollFd, EPOLL_CTL_ADD, listenFd, &event);
    event.data.u64 = TAG_ANSWERS;
    epoll_ctl(epollFd, EPOLL_CTL_ADD, answersFd, &event);
    event.data.u64 = TAG_SIGNAL;
    epoll_ctl(epollFd, EPOLL_CTL_ADD, signalFd, &event);

    std::vector<std::thread> workers;
    for (int32_t i = 0; i < options->workers; i++) workers.emplace_back(workerLoop, JOBS_READING);
    for (int32_t i = 0; i < options->submitWorkers; i++) {
        workers.emplace_back(workerLoop, JOBS_SUBMITTING);
    }

    std::printf("karvold-server: listening on %s\n", shown);
    std::fflush(stdout);

    int64_t lastExpiry = nowMs();
    int32_t running = 1;
    static epoll_event events[256];
    while (running) {
        const int n = epoll_wait(epollFd, events, 256, 100);
        for (int i = 0; i < n; i++) {
            const uint64_t tag = events[i].data.u64;
            if (tag == TAG_LISTEN) {
                acceptAll(listenFd);
            } else if (tag == TAG_ANSWERS) {
                takeAnswers();
            } else if (tag == TAG_SIGNAL) {
                running = 0;
            } else {
                const int32_t slot = static_cast<int32_t>(tag);
                Connection* c = &connections[static_cast<size_t>(slot)];
                if (c->state == CONNECTION_READING &&
                    (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR))) {
                    readIn(slot);
                } else if (c->state == CONNECTION_WRITING) {
                    writeOut(slot);
                } else if (c->state == CONNECTION_DRAINING) {
                    drain(slot);
                }
            }
        }
        const int64_t now = nowMs();
        if (now - lastExpiry >= 100) {
            expire();
            lastExpiry = now;
        }
    }
    // Games already taken are finished and committed; their answers may go unsent.
    close(listenFd);
    for (JobQueue& queue : queues) {
        std::lock_guard<std::mutex> hold(queue.lock);
        stopping = 1;
    }
    for (JobQueue& queue : queues) queue.waiting.notify_all();
    for (std::thread& t : workers) t.join();
    for (size_t i = 0; i < connections.size(); i++) {
        if (connections[i].state != CONNECTION_FREE) closeConnection(static_cast<int32_t>(i));
    }
    return 0;
}
