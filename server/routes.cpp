// The routes: submissions, the boards, single games and their recordings, the table as a page,
// the health check and, when asked for, the browser page's files.
#include "server/routes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "game/recording.h"
#include "server/hash.h"

// Turns one parsed HTTP request into one response: handleRequest picks a route by exact path or by
// prefix, the route asks the store, and the answer goes out as JSON, HTML or a file's bytes. A
// submission is hashed and looked up first, and the costly replay runs when the store does not
// hold those bytes yet. Failures go through errorResponse, so they share one JSON shape. The
// settings and siteRoot are plain globals without a lock, so setRouteSettings has to finish before
// worker threads begin to answer. The board cache is kept per thread and needs no lock.
static RouteSettings settings = {{10000000, 2000}, nullptr};
static std::string siteRoot;  // the site folder's real path, without a trailing '/'

// The page's files are read whole; none of them comes near this.
constexpr off_t SITE_FILE_MAX = 64 * 1024 * 1024;
constexpr int32_t TOP_DEFAULT = 10;

// The struct is copied, but siteDir stays the caller's pointer; the routes themselves work from
// siteRoot. A folder that realpath cannot resolve leaves siteRoot empty without reporting an
// error: site files then answer 404 and the table page leaves out its "watch" links.
void setRouteSettings(const RouteSettings* given) {
    settings = *given;
    siteRoot.clear();
    if (settings.siteDir != nullptr) {
        char real[PATH_MAX];
        if (realpath(settings.siteDir, real) != nullptr) siteRoot = real;
        // siteFile joins the root with a path that begins with '/' and expects a '/' right after
        // the root in the resolved name. A bare "/" does not fit that form, so it counts as having
        // no site folder.
        if (siteRoot == "/") siteRoot.clear();
    }
}

// A route that starts to use a new status code needs a case here too, or its reason phrase becomes
// "Unknown".
const char* statusText(int32_t status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Unknown";
    }
}

// Invalid UTF-8 in a string is replaced with U+FFFD; with the default handler dump would throw
// instead. The result ends in a newline, so it is never empty, which topRoute relies on to tell a
// filled cache slot from an unused one.
static std::string dumpJson(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// Status, type and body are overwritten but headers are appended to, so lines added earlier
// survive and a caller can add its own, such as Allow, afterwards. The 503 retry hint is added
// here and needs no repeating at the call sites.
void errorResponse(HttpResponse* response, int32_t status, const char* message) {
    response->status = status;
    response->contentType = "application/json";
    response->body = dumpJson(nlohmann::json{{"error", message}});
    if (status == 503) response->headers += "Retry-After: 5\r\n";
}

// Lower case is refused, not converted: "AB" and "A_?" pass, while "ab", "A B" and "ABCD" do not.
int32_t validInitials(const std::string& text) {
    if (text.empty() || text.size() > 3) return 0;
    for (char c : text) {
        if (!((c >= 'A' && c <= 'Z') || c == '_' || c == '?')) return 0;
    }
    return 1;
}

// One pass over the source: the '&' that a replacement brings in is not looked at again, so "<b>"
// becomes "&lt;b&gt;" and is not escaped twice. Both quote marks are covered, so the result also
// fits inside an attribute value.
std::string escapeHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

static int32_t hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX (and, in a query, '+') decoded; 0 for a broken escape.
static int32_t decodeUrl(const std::string& text, int32_t query, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '%') {
            // The length test comes first so that the two digit reads stay inside the text: "%4"
            // at the end has 0 + 2 >= 2 and is refused. For "%41" the digits 4 and 1 give 4 * 16 +
            // 1 = 65, which is 'A'. On a refusal *out holds whatever was decoded so far.
            if (i + 2 >= text.size() + 0 || hexDigit(text[i + 1]) < 0 ||
                hexDigit(text[i + 2]) < 0) {
                return 0;
            }
            *out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else if (query && text[i] == '+') {
            *out += ' ';
        } else {
            *out += text[i];
        }
    }
    return 1;
}

// The first value of name in query, decoded; 0 when it is missing or broken.
static int32_t queryValue(const std::string& query, const char* name, std::string* value) {
    // Walks the pairs between '&' signs. Names are compared as sent, without decoding; the value
    // alone is decoded. The last pair ends at query.size(), which puts at one past it and stops
    // the loop.
    size_t at = 0;
    const size_t nameLength = std::strlen(name);
    while (at <= query.size()) {
        size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(at, end - at);
        // The character after the name has to be '=' or the end of the pair, so "speedy=80" is not
        // taken for "speed". A bare "speed" counts as present with an empty value.
        if (pair.size() >= nameLength && pair.compare(0, nameLength, name) == 0 &&
            (pair.size() == nameLength || pair[nameLength] == '=')) {
            const std::string raw = pair.size() > nameLength ? pair.substr(nameLength + 1) : "";
            return decodeUrl(raw, 1, value);
        }
        at = end + 1;
    }
    return 0;
}

// A whole number from min to max in text, digits only.
static int32_t parseNumber(const std::string& text, int64_t min, int64_t max, int64_t* value) {
    // Eighteen digits stay below the int64_t maximum, so the sum that follows cannot overflow.
    // Leading zeros are accepted: "080" runs through 0, 8 and 80. On a refusal *value is left
    // untouched, which lets callers keep a default in it.
    if (text.empty() || text.size() > 18) return 0;
    int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    if (n < min || n > max) return 0;
    *value = n;
    return 1;
}

// Rank and reason exclude each other: a verified game has a rank and a null reason, a rejected one
// a null rank and its reason. The rank has to be filled in by the store beforehand, since it is
// worked out per query and is not a stored column.
static nlohmann::json gameJson(const GameRecord* game) {
    const int32_t verified = game->state == VERIFY_VERIFIED;
    nlohmann::json value = {
        {"id", game->id},
        {"state", verified ? "verified" : "rejected"},
        {"score", game->score},
        {"level", game->level},
        {"ticks", game->ticks},
        {"speed", game->speed},
        {"rank", verified ? nlohmann::json(game->rank) : nlohmann::json(nullptr)},
        {"reason", verified ? nlohmann::json(nullptr) : nlohmann::json(game->reason)},
        {"initials", game->initials},
        {"received", game->received},
        {"recording", "/games/" + std::to_string(game->id) + ".rec"},
    };
    return value;
}

// The answers are marked no-store because they can go out of date: a game's rank shifts when a
// better one arrives.
static void jsonResponse(HttpResponse* response, int32_t status, const nlohmann::json& value) {
    response->status = status;
    response->contentType = "application/json";
    response->body = dumpJson(value);
    response->headers += "Cache-Control: no-store\r\n";
}

// Answers 201 for a newly stored game and 200 for one already known. A recording that fails
// verification is stored as well and answered with state "rejected", so sending it again costs a
// lookup, not another replay. The initials are not checked here; handleRequest does that first.
void submitGame(Store* store, const char* initials, const std::string& body,
                HttpResponse* response) {
    GameRecord game{};
    if (!hashHex(body.data(), body.size(), game.hash)) {
        errorResponse(response, 500, "cannot hash the recording");
        return;
    }
    // The same bytes are the same game: answered from the store, not replayed again.
    int32_t found = findGameByHash(store, game.hash, &game);
    if (found == STORE_UNAVAILABLE) {
        errorResponse(response, 503, "the table's database cannot be reached");
        return;
    }
    if (found == STORE_OK) {
        jsonResponse(response, 200, gameJson(&game));
        return;
    }
    // Reached when the lookup says the hash is missing. The hash covers the body alone, so the
    // same recording sent under other initials stops before this point and gets the game with its
    // first initials.
    VerifyResult result;
    verifyRecording(body.data(), body.size(), &settings.caps, &result);
    game.state = result.state;
    game.score = result.score;
    game.level = result.level;
    game.ticks = result.ticks;
    game.speed = result.speed;
    game.hiScore = result.hiScore;
    game.rules = result.rules;
    std::snprintf(game.initials, sizeof game.initials, "%s", initials);
    std::snprintf(game.reason, sizeof game.reason, "%s", result.reason);
    int32_t created = 0;
    // addGame reads the row back into game, which supplies the id, the received time and the rank
    // for the answer. If another worker stored the same bytes since the lookup, created is 0 and
    // game holds that worker's row, so the answer is 200 without a Location header.
    if (addGame(store, &game, body.data(), body.size(), &created) != STORE_OK) {
        errorResponse(response, 503, "the table's database cannot be reached");
        return;
    }
    if (created) {
        response->headers += "Location: /api/v1/games/" + std::to_string(game.id) + "\r\n";
    }
    jsonResponse(response, created ? 201 : 200, gameJson(&game));
}

// Missing, or with a broken escape, the parameter leaves the speed at 100 and counts as success. A
// value that decodes but is not 100, 80 or 60 returns 0, and the caller answers 400.
static int32_t parseSpeedParameter(const std::string& query, int32_t* speed) {
    std::string text;
    *speed = 100;
    if (!queryValue(query, "speed", &text)) return 1;
    int64_t n = 0;
    if (!parseNumber(text, 1, 100, &n) || (n != 100 && n != 80 && n != 60)) return 0;
    *speed = static_cast<int32_t>(n);
    return 1;
}

static void topRoute(Store* store, const std::string& query, HttpResponse* response) {
    int32_t speed = 100;
    if (!parseSpeedParameter(query, &speed)) {
        errorResponse(response, 400, "speed is 100, 80 or 60");
        return;
    }
    int64_t limit = TOP_DEFAULT;
    std::string text;
    // parseNumber writes limit only on success, so TOP_DEFAULT stands when the parameter is
    // absent. The range check also keeps limit a valid index into the cache and within the games
    // array below.
    if (queryValue(query, "limit", &text) && !parseNumber(text, 1, TOP_LIMIT_MAX, &limit)) {
        errorResponse(response, 400, "limit is a number from 1 to 100");
        return;
    }
    // The boards are read far more often than they change: each worker keeps the answers it
    // gave while the store's change mark stays the same.
    static thread_local int64_t cachedMark = -1;
    static thread_local std::string cached[3][TOP_LIMIT_MAX + 1];
    const int32_t board = speed == 100 ? 0 : speed == 80 ? 1 : 2;
    int64_t mark = -1;
    // The mark is read before the board, and that order matters. A game stored between the two
    // reads gives a newer answer under an older mark, which the next request throws away; the
    // other way round, an old board would be kept under the new mark.
    const int32_t marked = storeChangeMark(store, &mark);
    // Without a mark nothing proves the cached boards current, so they are dropped and cachedMark
    // goes back to -1. The request still goes on to ask the store itself.
    if (!marked || mark != cachedMark) {
        for (auto& row : cached) {
            for (std::string& old : row) old.clear();
        }
        cachedMark = marked ? mark : -1;
    }
    std::string& answer = cached[board][limit];
    // The slot is filled after topGames succeeds, so a failed read is not cached and the next
    // request tries again. The limit indexes the row directly, which is why each row has
    // TOP_LIMIT_MAX + 1 slots.
    if (answer.empty()) {
        static thread_local GameRecord games[TOP_LIMIT_MAX];
        int32_t count = 0;
        if (topGames(store, speed, static_cast<int32_t>(limit), games, &count) != STORE_OK) {
            errorResponse(response, 503, "the table's database cannot be reached");
            return;
        }
        nlohmann::json list = nlohmann::json::array();
        for (int32_t i = 0; i < count; i++) list.push_back(gameJson(&games[i]));
        answer = dumpJson(nlohmann::json{{"speed", speed}, {"games", list}});
    }
    response->status = 200;
    response->contentType = "application/json";
    response->body = answer;
    response->headers += "Cache-Control: no-store\r\n";
}

// Shows the first TOP_DEFAULT games of one speed and, unlike topRoute, asks the store on each
// request.
static void tablePage(Store* store, const std::string& query, HttpResponse* response) {
    int32_t speed = 100;
    if (!parseSpeedParameter(query, &speed)) {
        errorResponse(response, 400, "speed is 100, 80 or 60");
        return;
    }
    static thread_local GameRecord games[TOP_LIMIT_MAX];
    int32_t count = 0;
    if (topGames(store, speed, TOP_DEFAULT, games, &count) != STORE_OK) {
        errorResponse(response, 503, "the table's database cannot be reached");
        return;
    }
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>karvold: the world table</title>\n"
        "<style>body{font-family:monospace;background:#000;color:#ddd;margin:2em}"
        "table{border-collapse:collapse}td,th{padding:.2em .8em;text-align:right}"
        "a{color:#8cf}</style>\n</head>\n<body>\n<h1>karvold: the world table</h1>\n"
        "<p>Every score here is proven by replay: the server played each game's recorded keys "
        "through the rules and kept what they reached. A replay proves that the keys give the "
        "score, not that a person pressed them in real time.</p>\n<p>Speed:";
    for (int32_t s : {100, 80, 60}) {
        page += s == speed ? " <b>" + std::to_string(s) + "</b>"
                           : " <a href=\"/?speed=" + std::to_string(s) + "\">" + std::to_string(s) +
                                 "</a>";
    }
    page +=
        "</p>\n<table>\n<tr><th>rank</th><th>score</th><th>level</th><th>initials</th>"
        "<th>date</th><th>speed</th><th></th></tr>\n";
    for (int32_t i = 0; i < count; i++) {
        const GameRecord* g = &games[i];
        const std::string id = std::to_string(g->id);
        // The store writes the time as "%Y-%m-%dT%H:%M:%SZ", so its first ten characters are the
        // date.
        const std::string date = std::string(g->received).substr(0, 10);
        page += "<tr><td>" + std::to_string(g->rank) + "</td><td>" + std::to_string(g->score) +
                "</td><td>" + std::to_string(g->level) + "</td><td>" + escapeHtml(g->initials) +
                "</td><td>" + escapeHtml(date) + "</td><td>" + std::to_string(g->speed) +
                "</td><td>";
        // Watching needs the browser page's own index.html, which is served from the site folder;
        // without one just the recording link is shown.
        if (!siteRoot.empty()) {
            page += "<a href=\"/index.html?replay=/games/" + id + ".rec\">watch</a> ";
        }
        page += "<a href=\"/games/" + id + ".rec\">recording</a></td></tr>\n";
    }
    if (count == 0) page += "<tr><td colspan=\"7\">no games yet</td></tr>\n";
    page += "</table>\n</body>\n</html>\n";
    response->status = 200;
    response->contentType = "text/html; charset=utf-8";
    response->body = page;
    // The policy allows the inline style block and nothing else, so a script, image or outside
    // stylesheet added to this page would be blocked until the policy is changed with it.
    response->headers +=
        "Cache-Control: no-store\r\n"
        "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'\r\n";
}

static const char* contentTypeOf(const std::string& path) {
    static const char* const TYPES[][2] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".wasm", "application/wasm"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".css", "text/css"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".bmp", "image/bmp"},
        {".wav", "audio/wav"},
        {".rec", "text/plain; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
    };
    // Compares endings with their case, and the name must be longer than the ending. The order of
    // the table does not matter, since no ending in it is the tail of another: "a.mjs" ends in
    // "mjs", not ".js".
    for (const auto& type : TYPES) {
        const size_t n = std::strlen(type[0]);
        if (path.size() > n && path.compare(path.size() - n, n, type[0]) == 0) return type[1];
    }
    return "application/octet-stream";
}

// A file of the site folder, by its decoded path; never one outside it.
static void siteFile(const std::string& rawPath, HttpResponse* response) {
    std::string path;
    // The checks run on the decoded path, so "%2e%2e" is seen as "..". A zero byte is refused
    // because realpath takes a C string and would stop at it.
    if (!decodeUrl(rawPath, 0, &path) || path.empty() || path[0] != '/' ||
        path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) {
        errorResponse(response, 400, "not a path this server serves");
        return;
    }
    // Here at stands on a '/' and the segment runs to the next one. For "/a/../b" the first
    // segment is "a" (at 0, end 2) and the second is ".." (at 2, end 5), which is refused.
    for (size_t at = 0; at < path.size();) {
        size_t end = path.find('/', at + 1);
        if (end == std::string::npos) end = path.size();
        const std::string segment = path.substr(at + 1, end - at - 1);
        if (segment == ".." || segment == ".") {
            errorResponse(response, 400, "not a path this server serves");
            return;
        }
        at = end;
    }
    if (siteRoot.empty()) {
        errorResponse(response, 404, "no such page");
        return;
    }
    char real[PATH_MAX];
    const std::string wanted = siteRoot + path;
    // realpath follows symbolic links, so the comparison is made on where the file really lies.
    // The '/' after the root is needed too: with root "/srv/site", the file "/srv/site2/x" shares
    // the prefix but has '2' in that place.
    if (realpath(wanted.c_str(), real) == nullptr ||
        std::strncmp(real, siteRoot.c_str(), siteRoot.size()) != 0 ||
        real[siteRoot.size()] != '/') {
        errorResponse(response, 404, "no such page");
        return;
    }
    // O_NONBLOCK keeps the open from waiting on a named pipe, which the S_ISREG test then turns
    // away. The type and size come from the open descriptor, so they belong to the same file that
    // is read below.
    const int fd = open(real, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > SITE_FILE_MAX) {
        if (fd >= 0) close(fd);
        errorResponse(response, 404, "no such page");
        return;
    }
    std::string bytes(static_cast<size_t>(info.st_size), '\0');
    size_t have = 0;
    // read may return less than was asked for, so it is repeated until the buffer is full. A file
    // that became shorter since fstat ends the loop early, and the resize drops the unused tail.
    while (have < bytes.size()) {
        const ssize_t n = read(fd, &bytes[have], bytes.size() - have);
        if (n <= 0) break;
        have += static_cast<size_t>(n);
    }
    close(fd);
    bytes.resize(have);
    response->status = 200;
    // The type follows the requested name, not the resolved one, so a link called "app.js" is
    // served as JavaScript whatever its target is called.
    response->contentType = contentTypeOf(path);
    response->body = std::move(bytes);
}

// "/api/v1/games/ID" or "/games/ID.rec": the id, or 0.
static int64_t pathId(const std::string& path, const char* prefix, const char* suffix) {
    // The path has to be longer than prefix and suffix together, so at least one character is left
    // for the id. "/games/12.rec" has 13 characters against 7 + 4 and leaves "12". Real ids start
    // at 1, which frees 0 to mean "no id".
    const size_t p = std::strlen(prefix), s = std::strlen(suffix);
    if (path.size() <= p + s || path.compare(0, p, prefix) != 0 ||
        path.compare(path.size() - s, s, suffix) != 0) {
        return 0;
    }
    int64_t id = 0;
    return parseNumber(path.substr(p, path.size() - p - s), 1, INT64_MAX / 16, &id) ? id : 0;
}

void handleRequest(Store* store, const HttpRequest* request, HttpResponse* response) {
    *response = HttpResponse{500, "", "", ""};
    const size_t mark = request->target.find('?');
    const std::string path = request->target.substr(0, mark);
    const std::string query = mark == std::string::npos ? "" : request->target.substr(mark + 1);
    // HEAD takes the same routes as GET and gets the same body filled in here.
    const int32_t reading = request->method == METHOD_GET || request->method == METHOD_HEAD;

    // Tested before the general GET and HEAD check, because this is the one path that takes POST.
    if (path == "/api/v1/games") {
        if (request->method != METHOD_POST) {
            errorResponse(response, 405, "games are sent with POST");
            response->headers += "Allow: POST\r\n";
            return;
        }
        std::string initials;
        if (!queryValue(query, "initials", &initials) || !validInitials(initials)) {
            errorResponse(response, 400, "initials are one to three of A-Z, _ and ?");
            return;
        }
        submitGame(store, initials.c_str(), request->body, response);
        return;
    }
    if (!reading) {
        errorResponse(response, 405, "only GET and HEAD here");
        response->headers += "Allow: GET, HEAD\r\n";
        return;
    }
    if (path == "/api/v1/health") {
        const int32_t alive = pingStore(store) == STORE_OK;
        jsonResponse(
            response, alive ? 200 : 503,
            nlohmann::json{{"status", alive ? "ok" : "unavailable"},
                           {"store", storeKind() == STORE_POSTGRES ? "postgresql" : "sqlite"},
                           {"rules", RULES_VERSION}});
        // jsonResponse does not add the retry hint that errorResponse gives with a 503, so it is
        // added here.
        if (!alive) response->headers += "Retry-After: 5\r\n";
        return;
    }
    if (path == "/api/v1/top") {
        topRoute(store, query, response);
        return;
    }
    if (path == "/") {
        tablePage(store, query, response);
        return;
    }
    if (path.compare(0, 14, "/api/v1/games/") == 0) {
        const int64_t id = pathId(path, "/api/v1/games/", "");
        GameRecord game{};
        // A malformed id is answered like an unknown one, with 404, and does not reach the
        // database.
        const int32_t found = id > 0 ? findGame(store, id, &game) : STORE_MISSING;
        if (found == STORE_OK) {
            jsonResponse(response, 200, gameJson(&game));
        } else if (found == STORE_MISSING) {
            errorResponse(response, 404, "no such game");
        } else {
            errorResponse(response, 503, "the table's database cannot be reached");
        }
        return;
    }
    if (path.compare(0, 7, "/games/") == 0) {
        const int64_t id = pathId(path, "/games/", ".rec");
        // The recording is read straight into the response body. If that fails, errorResponse
        // replaces the body with its JSON.
        const int32_t found = id > 0 ? gameRecording(store, id, &response->body) : STORE_MISSING;
        if (found == STORE_OK) {
            response->status = 200;
            response->contentType = "text/plain; charset=utf-8";
            response->headers += "X-Content-Type-Options: nosniff\r\n";
        } else if (found == STORE_MISSING) {
            errorResponse(response, 404, "no such game");
        } else {
            errorResponse(response, 503, "the table's database cannot be reached");
        }
        return;
    }
    // An unknown API path gets a JSON 404 here and is not looked up as a file in the site folder.
    if (path.compare(0, 5, "/api/") == 0) {
        errorResponse(response, 404, "no such call");
        return;
    }
    siteFile(path, response);
}
