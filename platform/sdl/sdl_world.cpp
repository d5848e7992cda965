// The world table's client: a queue folder of games, sent one by one with libcurl on a thread.
#include "platform/sdl/sdl_world.h"

#include <curl/curl.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "storage/replace_file.h"

// Keeps each queued game as a file in a folder and posts the files to a web server from one
// background thread, so a game outlasts a failed send or a program exit. worldStart fixes the
// address and folder before the thread begins, so both are then read without the lock.
// worldQueueGame writes a file and wakes senderLoop, which lists the folder and hands the names to
// sendOne in order. Outcomes come back through a single notice slot that worldTakeNotice polls. No
// disk or network work is done while the lock is held.
static std::string serverUrl;
static std::string queueFolder;
// Guards stopping, queuedSinceWait, notice and noticeNew. started is outside it: only worldStart,
// worldQueueGame and worldStop touch that one, not the sender thread.
static std::mutex lock;
static std::condition_variable wake;
static int32_t started = 0;
static int32_t stopping = 0;
// Remembers a game queued while the sender was busy. A notify reaches nobody then, and without
// this flag the game could sit through an hour's wait.
static int32_t queuedSinceWait = 0;
static char notice[WORLD_NOTICE_SIZE];
static int32_t noticeNew = 0;
static std::thread sender;

// A queued game's file: "initials ABC" on its first line, then the recording.
static const char QUEUE_SUFFIX[] = ".game";
static const char REFUSED_SUFFIX[] = ".refused";
// How long an answer may take, and the wait before a queue that could not be sent is tried again.
constexpr long SEND_TIMEOUT_S = 20;
constexpr int32_t RETRY_S = 60;

static void setNotice(const char* text) {
    std::lock_guard<std::mutex> hold(lock);
    // There is one slot, so a newer notice replaces one that was not yet taken.
    std::snprintf(notice, sizeof notice, "%s", text);
    noticeNew = 1;
}

static int32_t endsWith(const std::string& name, const char* suffix) {
    const size_t n = std::strlen(suffix);
    // The size test comes first so that the subtraction cannot wrap; a name that is nothing but
    // the suffix does not match.
    return name.size() > n && name.compare(name.size() - n, n, suffix) == 0;
}

static std::vector<std::string> queuedNames() {
    std::vector<std::string> names;
    DIR* dir = opendir(queueFolder.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name[0] != '.' && endsWith(name, QUEUE_SUFFIX)) names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());  // the oldest first: the names start with the time
    return names;
}

static int32_t readWhole(const std::string& path, std::string* bytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return 0;
    char buffer[65536];
    size_t n = 0;
    bytes->clear();
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes->append(buffer, n);
        if (bytes->size() > (2u << 20)) break;  // no recording the server takes is this long
    }
    // fread gives 0 both at the end of the file and on an error; ferror tells them apart.
    const int32_t ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// The server's word for the initials: a space is '_', and a digit, which its table does not
// take, '?'.
static std::string serverInitials(const std::string& initials) {
    // "A 7" becomes "A_?". Lower-case letters also turn into '?', and anything past three
    // characters is cut.
    std::string out;
    for (char c : initials) {
        if (c >= 'A' && c <= 'Z') {
            out += c;
        } else if (c == ' ' || c == '_') {
            out += '_';
        } else {
            out += '?';
        }
    }
    return out.empty() ? "???" : out.substr(0, 3);
}

// The notice an answer gives: the world rank, or why the game was not listed.
static void noticeOf(const std::string& answer) {
    // With exceptions off, a malformed answer parses to a value that is not an object, so the
    // plain "WORLD: SENT" stands.
    const nlohmann::json j = nlohmann::json::parse(answer, nullptr, false);
    char text[WORLD_NOTICE_SIZE] = "WORLD: SENT";
    if (j.is_object() && j.contains("state") && j["state"].is_string()) {
        const std::string state = j["state"].get<std::string>();
        if (state == "verified" && j.contains("rank") && j["rank"].is_number_integer()) {
            std::snprintf(text, sizeof text, "WORLD RANK %lld", j["rank"].get<long long>());
        } else if (j.contains("reason") && j["reason"].is_string()) {
            std::string reason = j["reason"].get<std::string>();
            // Only the part before the colon is shown: "too short: 3 moves" gives "WORLD: REJECTED
            // - TOO SHORT".
            const size_t colon = reason.find(':');
            if (colon != std::string::npos) reason.resize(colon);
            for (char& c : reason) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            std::snprintf(text, sizeof text, "WORLD: REJECTED - %.60s", reason.c_str());
        }
    }
    setNotice(text);
}

// Sends one queued file. 1 when the server answered it for good (the file goes), 0 when it is to
// be tried again later.
static int32_t sendOne(const std::string& name) {
    const std::string path = queueFolder + "/" + name;
    std::string bytes;
    if (!readWhole(path, &bytes)) return 0;
    const size_t lineEnd = bytes.find('\n');
    std::string initials = "???";
    if (lineEnd != std::string::npos && bytes.compare(0, 9, "initials ") == 0) {
        // The prefix is 9 characters long. For "initials ABC" the newline is at 12, so 12 - 9 = 3
        // characters are taken.
        initials = bytes.substr(9, lineEnd - 9);
    }
    const std::string recording = lineEnd == std::string::npos ? "" : bytes.substr(lineEnd + 1);
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return 0;
    char* escaped = curl_easy_escape(curl, serverInitials(initials).c_str(), 0);
    const std::string url = serverUrl + "/api/v1/games?initials=" + (escaped ? escaped : "");
    curl_free(escaped);
    // The answer goes to a memory file: the default writer, no function of ours.
    char* answerText = nullptr;
    size_t answerSize = 0;
    // The stream allocates answerText itself, and the buffer outlives fclose, so it is released
    // with free further down.
    FILE* answer = open_memstream(&answerText, &answerSize);
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/plain");
    // An empty "Expect:" stops libcurl from adding the header that makes it wait for a go-ahead
    // before sending a larger body.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl does not copy this body, so recording has to live until the transfer is over. The
    // size is given apart, so a zero byte does not end it.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, recording.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(recording.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, answer);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, SEND_TIMEOUT_S);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    // Keeps libcurl from using signals for its timeouts, which do not mix with threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "karvold");
    const CURLcode result = answer != nullptr ? curl_easy_perform(curl) : CURLE_WRITE_ERROR;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // Closing flushes the stream and brings answerText and answerSize up to date, so it must come
    // before they are read.
    if (answer != nullptr) std::fclose(answer);
    const std::string text = answerText != nullptr ? std::string(answerText, answerSize) : "";
    std::free(answerText);
    // These may pass with time: no answer at all, too many requests, or a server error. The file
    // is left where it is.
    if (result != CURLE_OK || status == 429 || status >= 500 || status == 0) {
        setNotice("WORLD: OFFLINE - THE GAME IS KEPT");
        return 0;
    }
    if (status == 200 || status == 201) {
        noticeOf(text);
        unlink(path.c_str());
        return 1;
    }
    // Refused for good (a bad request, too large): kept aside, never sent again.
    const std::string aside =
        path.substr(0, path.size() - (sizeof QUEUE_SUFFIX - 1)) + REFUSED_SUFFIX;
    // "x.game" becomes "x.refused", which queuedNames no longer matches.
    rename(path.c_str(), aside.c_str());
    char line[WORLD_NOTICE_SIZE];
    std::snprintf(line, sizeof line, "WORLD: REFUSED (%ld)", status);
    setNotice(line);
    return 1;
}

static void senderLoop() {
    for (;;) {
        int32_t allSent = 1;
        // The list is a snapshot; a game queued during the pass is picked up by the next one.
        for (const std::string& name : queuedNames()) {
            {
                std::lock_guard<std::mutex> hold(lock);
                if (stopping) return;
            }
            if (!sendOne(name)) {
                allSent = 0;
                // The first failure ends the pass, so an unreachable server costs one timeout and
                // not one for each file.
                break;
            }
        }
        std::unique_lock<std::mutex> hold(lock);
        if (stopping) return;
        if (!queuedSinceWait) {
            // A failed pass is retried after 60 seconds, a complete one looks again after an hour;
            // a new game or a stop cuts either short.
            wake.wait_for(hold, std::chrono::seconds(allSent ? 3600 : RETRY_S),
                          [] { return stopping || queuedSinceWait; });
        }
        // Cleared before the folder is listed again. Files are written before the flag is set, so
        // that listing finds the game behind it.
        queuedSinceWait = 0;
        if (stopping) return;
    }
}

int32_t worldStart(const char* url, const char* queueDir) {
    if (std::strncmp(url, "http://", 7) != 0 && std::strncmp(url, "https://", 8) != 0) {
        std::fprintf(stderr, "karvold: the server '%.128s' is not an http:// or https:// address\n",
                     url);
        return 0;
    }
    serverUrl = url;
    while (!serverUrl.empty() && serverUrl.back() == '/') serverUrl.pop_back();
    queueFolder = queueDir;
    // A folder left from an earlier run is fine. Only the last part of the path is made, so its
    // parent must exist.
    if (mkdir(queueDir, 0700) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "karvold: cannot make the world queue '%.200s': %s\n", queueDir,
                     std::strerror(errno));
        return 0;
    }
    // Done before the thread exists, as libcurl's global setup is not safe beside other threads in
    // every build.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        std::fprintf(stderr, "karvold: the world table's sender cannot start\n");
        return 0;
    }
    started = 1;
    sender = std::thread(senderLoop);
    return 1;
}

int32_t worldQueueGame(const char* initials, const char* recording, size_t length) {
    if (!started) return 0;
    static int32_t counter = 0;
    char name[128];
    // Padding the time to 12 digits makes the order of the text the order of time; the process id
    // and counter keep names within one second apart.
    std::snprintf(name, sizeof name, "%012lld-%d-%d%s", static_cast<long long>(std::time(nullptr)),
                  static_cast<int>(getpid()), ++counter, QUEUE_SUFFIX);
    std::string bytes = std::string("initials ") + initials + "\n";
    bytes.append(recording, length);
    const std::string prefix = queueFolder + "/";
    const std::string path = prefix + name;
    // Ending in ".tmp", the half-written file is passed over by queuedNames.
    const std::string temporary = std::string(name) + ".tmp";
    const ReplaceTarget target{queueFolder.c_str(), prefix.c_str(), temporary.c_str()};
    if (!replaceFile(&target, path.c_str(), bytes.data(), bytes.size(), 0)) {
        std::fprintf(stderr, "karvold: cannot queue the game for the world table: %s\n",
                     std::strerror(errno));
        return 0;
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        queuedSinceWait = 1;
    }
    wake.notify_one();
    return 1;
}

int32_t worldTakeNotice(char* text, size_t size) {
    // Never waits for the lock: if the sender has it, this returns 0 and the notice stays for a
    // later call.
    std::unique_lock<std::mutex> hold(lock, std::try_to_lock);
    if (!hold.owns_lock() || !noticeNew) return 0;
    std::snprintf(text, size, "%s", notice);
    noticeNew = 0;
    return 1;
}

// Reads the folder on each call. A game being sent still counts, a refused one does not.
int32_t worldQueued() { return static_cast<int32_t>(queuedNames().size()); }

void worldStop() {
    if (!started) return;
    {
        std::lock_guard<std::mutex> hold(lock);
        // Set under the lock, so the sender cannot miss it between testing its condition and going
        // to sleep.
        stopping = 1;
    }
    wake.notify_one();
    // A send under way may take its time: its file stays queued for the next start.
    sender.detach();
    started = 0;
}
