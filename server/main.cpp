// karvold-server: the world table. Every game sent to it is replayed through the rules; only
// what the replay proves is listed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/recording.h"
#include "server/http.h"
#include "server/routes.h"
#include "server/store.h"
#include "server/verify.h"

#ifndef KARVOLD_VERSION
#error "KARVOLD_VERSION is set by the build"
#endif

// Turns the command line into settings, then either serves the world table or checks it. main
// parses the options, sets up the store, and goes on to checkAll or to runServer. A bad option
// ends in usage, which exits the process, so the parsing code needs no error returns. checkAll
// replays the stored games one after another and compares each outcome with the stored one. Store
// setup comes before both paths, since both depend on it.
static const char HELP[] =
    "usage: karvold-server [--listen HOST:PORT] (--data DIR | --db postgresql://...) [OPTIONS]\n"
    "       karvold-server --check-all (--data DIR | --db postgresql://...)\n"
    "The world table of karvold: every game sent to it is replayed through the game's rules,\n"
    "and only what the replay reaches is listed.\n"
    "\n"
    "  --listen HOST:PORT     where to listen (127.0.0.1:8700); port 0 takes a free one\n"
    "  --data DIR             keep the table in DIR/karvold-server.db (SQLite, made if missing)\n"
    "  --db URL               keep it in the PostgreSQL database at URL instead; several\n"
    "                         servers may share one\n"
    "  --site DIR             also serve the browser page's built files from DIR\n"
    "  --max-connections N    connections at once (4096); more are answered 503\n"
    "  --request-timeout S    seconds a client has to send a request (10)\n"
    "  --submit-rate N        games one address may send a minute (60; 0: no limit)\n"
    "  --submit-burst N       of which at once (20)\n"
    "  --workers N            threads answering reads (8)\n"
    "  --submit-workers N     threads taking games (4); replays take turns, so a long one\n"
    "                         holds up other games, never the boards\n"
    "  --db-wait-ms N         how long to wait for a busy or far database (10000)\n"
    "  --max-ticks N          the longest game replayed, in ticks (10000000)\n"
    "  --max-work-ms N        the longest replay, in milliseconds of work (2000)\n"
    "  --check-all            replay every stored game with today's rules and report each whose\n"
    "                         result differs (status 2 when one does, or the database fails its\n"
    "                         integrity check)\n"
    "  --help, --version      print this or the version and exit\n"
    "\n"
    "Calls: POST /api/v1/games?initials=ABC with a recording as the body; GET /api/v1/top?\n"
    "speed=100&limit=10; GET /api/v1/games/ID; GET /games/ID.rec; GET /; GET /api/v1/health.\n"
    "Exit status: 0 after SIGTERM or SIGINT, 1 when the store or the address cannot be used,\n"
    "2 for a bad command line or a difference found by --check-all.\n";

// Does not return: number, the value lambda and main all rely on the exit to stop them from going
// on with a bad value.
static void usage(const char* message) {
    std::fprintf(stderr, "karvold-server: %s\n%s", message,
                 "usage: karvold-server [--listen HOST:PORT] (--data DIR | --db URL) "
                 "[OPTIONS]; --help lists them\n");
    std::exit(2);
}

// Accepts text only if all of it is a number in range: "10x" fails because end stops at the x.
// strtoll clamps a value too large for it, and the range test then rejects that too. Callers must
// keep min and max within int32_t, or the final cast would lose bits.
static int32_t number(const char* option, const char* text, int64_t min, int64_t max) {
    char* end = nullptr;
    const long long n = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || n < min || n > max) {
        char message[160];
        std::snprintf(message, sizeof message, "%s takes a number from %lld to %lld", option,
                      static_cast<long long>(min), static_cast<long long>(max));
        usage(message);
    }
    return static_cast<int32_t>(n);
}

// Runs after main has configured and prepared the store. Returns 0 when all matches, 2 for a
// difference and 1 when the database cannot be reached or read; each path closes the store.
static int checkAll() {
    Store* store = openStore();
    if (storeAlive(store) != STORE_OK) {
        std::fprintf(stderr, "karvold-server: the database cannot be reached\n");
        closeStore(store);
        return 1;
    }
    char message[256];
    int32_t differences = 0;
    if (checkStoreIntegrity(store, message) != STORE_OK) {
        std::printf("integrity: %s\n", message);
        // Counted like a differing game, so the exit status is 2 even if every replay agrees. The
        // scan still goes on.
        differences++;
    } else {
        std::printf("integrity: ok\n");
    }
    const VerifyCaps caps = defaultVerifyCaps();
    GameRecord game{};
    std::string bytes;
    int64_t after = 0, games = 0;
    int32_t status = STORE_OK;
    // The loop runs until nextGame returns something other than STORE_OK; the test after
    // closeStore tells the normal end, STORE_MISSING, from a failure.
    while ((status = nextGame(store, after, &game, &bytes)) == STORE_OK) {
        // Hands the last id back as the starting point of the next call; without it the loop would
        // not move on.
        after = game.id;
        games++;
        VerifyResult result;
        verifyRecording(bytes.data(), bytes.size(), &caps, &result);
        // The outcome is compared field by field. The reason is only printed, so a change in its
        // wording alone is no difference.
        if (result.state != game.state || result.score != game.score ||
            result.level != game.level || result.ticks != game.ticks) {
            differences++;
            std::printf(
                "game %lld differs: stored %s score %d level %d ticks %lld; today %s score %d "
                "level %d ticks %lld%s%s\n",
                static_cast<long long>(game.id),
                game.state == VERIFY_VERIFIED ? "verified" : "rejected", game.score, game.level,
                static_cast<long long>(game.ticks),
                result.state == VERIFY_VERIFIED ? "verified" : "rejected", result.score,
                result.level, static_cast<long long>(result.ticks), result.reason[0] ? ": " : "",
                result.reason);
        }
    }
    closeStore(store);
    // A scan broken off early must not look like a full one, so it gives 1 and prints no summary.
    if (status != STORE_MISSING) {
        std::fprintf(stderr, "karvold-server: the database failed while being read\n");
        return 1;
    }
    std::printf("checked %lld games: %d differ\n", static_cast<long long>(games), differences);
    // A report that could not be written out also gives 2, so a script does not take lost output
    // for a match.
    return std::fflush(stdout) == 0 && differences == 0 ? 0 : 2;
}

int main(int argc, char** argv) {
    // The values follow the field order of ServerOptions, so reordering that struct changes their
    // meaning. HELP repeats these defaults as text and must be changed with them; the timeout is
    // 10000 ms here and 10 seconds there.
    ServerOptions server{"127.0.0.1:8700", 4096, 10000, 60, 20, 8, 4};
    RouteSettings routes{defaultVerifyCaps(), nullptr};
    const char* dataDir = nullptr;
    const char* url = nullptr;
    int32_t checking = 0;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        const int32_t hasValue = i + 1 < argc;
        // Takes the next argument and moves i past it, so the loop does not read the value as an
        // option. a was set before that and still names the option, so "--workers 300" is reported
        // as "--workers takes a number from 1 to 256".
        auto value = [&]() -> const char* {
            if (!hasValue) {
                char message[96];
                std::snprintf(message, sizeof message, "%.48s needs a value", a);
                usage(message);
            }
            return argv[++i];
        };
        if (std::strcmp(a, "--help") == 0) {
            std::fputs(HELP, stdout);
            // Flushing here makes a failed write, such as to a full disk, show in the exit status.
            return std::fflush(stdout) == 0 ? 0 : 1;
        } else if (std::strcmp(a, "--version") == 0) {
            std::printf("karvold-server %s (rules %d)\n", KARVOLD_VERSION, RULES_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        } else if (std::strcmp(a, "--listen") == 0) {
            server.listen = value();
        } else if (std::strcmp(a, "--data") == 0) {
            dataDir = value();
        } else if (std::strcmp(a, "--db") == 0) {
            url = value();
        } else if (std::strcmp(a, "--site") == 0) {
            routes.siteDir = value();
        } else if (std::strcmp(a, "--check-all") == 0) {
            checking = 1;
        } else if (std::strcmp(a, "--max-connections") == 0) {
            server.maxConnections = number(a, value(), 1, 1000000);
        } else if (std::strcmp(a, "--request-timeout") == 0) {
            // Given in seconds but kept in milliseconds. The limit of 3600 makes at most 3600000,
            // which fits int32_t.
            server.requestTimeoutMs = number(a, value(), 1, 3600) * 1000;
        } else if (std::strcmp(a, "--submit-rate") == 0) {
            server.submitPerMinute = number(a, value(), 0, 1000000);
        } else if (std::strcmp(a, "--submit-burst") == 0) {
            server.submitBurst = number(a, value(), 1, 1000000);
        } else if (std::strcmp(a, "--workers") == 0) {
            server.workers = number(a, value(), 1, 256);
        } else if (std::strcmp(a, "--submit-workers") == 0) {
            server.submitWorkers = number(a, value(), 1, 256);
        } else if (std::strcmp(a, "--db-wait-ms") == 0) {
            // Applied while parsing, so the wait is set before the store is configured and opened,
            // wherever the option stands on the line.
            setStoreWait(number(a, value(), 1, 600000));
        } else if (std::strcmp(a, "--max-ticks") == 0) {
            routes.caps.maxTicks = number(a, value(), 1, 10000000);
        } else if (std::strcmp(a, "--max-work-ms") == 0) {
            routes.caps.maxWorkMs = number(a, value(), 1, 60000);
        } else {
            char message[96];
            std::snprintf(message, sizeof message, "unknown option '%.48s'", a);
            usage(message);
        }
    }
    // The two sides are equal when both options or neither was given; exactly one must name the
    // store.
    if ((dataDir == nullptr) == (url == nullptr)) usage("give either --data DIR or --db URL");
    char message[256];
    // The order matters: preparation is tried only once configuration succeeds, and whichever step
    // fails leaves its text in message.
    if (!configureStore(dataDir, url, message) || !prepareStore(message)) {
        std::fprintf(stderr, "karvold-server: %s\n", message);
        return 1;
    }
    // Checking ends here, so it never listens and ignores the serving options.
    if (checking) return checkAll();
    // Must come before runServer, which returns only when serving has ended or could not begin.
    // routes lives in main, so it outlasts the serving.
    setRouteSettings(&routes);
    return runServer(&server);
}
