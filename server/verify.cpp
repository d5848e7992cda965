// A submitted recording replayed through the rules, line by line from memory.
#include "server/verify.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "game/game.h"
#include "game/platform.h"
#include "input/keys.h"
#include "input/script.h"
#include "platform/headless/headless.h"
#include "platform/shared/recording.h"

static std::mutex rulesLock;

VerifyCaps defaultVerifyCaps() { return VerifyCaps{10000000, 2000}; }

static int32_t reject(VerifyResult* result, const char* format, int64_t line, const char* what) {
    std::snprintf(result->reason, sizeof result->reason, format, static_cast<long long>(line),
                  what);
    result->state = VERIFY_REJECTED;
    return VERIFY_REJECTED;
}

// "rules N" in a header comment (after its '#'): 1 with N in *version.
static int32_t parseRulesComment(const char* comment, int64_t* version) {
    const char* c = comment + std::strspn(comment, " \t");
    if (std::strncmp(c, "rules", 5) != 0 || (c[5] != ' ' && c[5] != '\t')) return 0;
    c += 5 + std::strspn(c + 5, " \t");
    char* end = nullptr;
    const long long n = std::strtoll(c, &end, 10);
    if (end == c || (*end != '\0' && *end != ' ' && *end != '\t')) return 0;
    *version = n;
    return 1;
}

static int32_t replay(const char* bytes, size_t length, const VerifyCaps* caps,
                      VerifyResult* result) {
    const auto started = std::chrono::steady_clock::now();
    static char text[SCRIPT_LINE_BUFFER];
    RecordingCheck check;
    startRecordingCheck(&check);
    int32_t started_play = 0;
    size_t at = 0;
    int64_t line = 0;
    while (at < length) {
        line++;
        const char* start = bytes + at;
        const void* newline = std::memchr(start, '\n', length - at);
        size_t size = newline != nullptr
                          ? static_cast<size_t>(static_cast<const char*>(newline) - start)
                          : length - at;
        const int32_t ended = newline != nullptr;
        at += size + (ended ? 1 : 0);
        if (size > 0 && start[size - 1] == '\r') size--;
        if (size > SCRIPT_LINE_MAX)
            return reject(result, "a bad line: line %lld: %s", line,
                          "longer than a script line may be");
        if (std::memchr(start, '\0', size) != nullptr)
            return reject(result, "a bad line: line %lld: %s", line, "holds a NUL byte");
        std::memcpy(text, start, size);
        text[size] = '\0';
        if (line == 1) {
            if (!isRecordingHeader(text)) {
                return reject(result, "not a recording: line %lld: %s", line,
                              "no recording header (# karvold VERSION recording)");
            }
            continue;
        }
        if (text[0] == '#' && check.inHeader) {
            int64_t version = 0;
            if (parseRulesComment(text + 1, &version)) {
                if (version != SERVER_RULES_VERSION) {
                    char what[96];
                    std::snprintf(what, sizeof what,
                                  "rules %lld, and this server replays rules %d only",
                                  static_cast<long long>(version), SERVER_RULES_VERSION);
                    return reject(result, "an unknown rules version: line %lld: %s", line, what);
                }
                result->rules = static_cast<int32_t>(version);
            }
        }
        ScriptCommand command;
        char message[SCRIPT_MESSAGE_SIZE];
        if (!checkRecordingLine(text, &check, &command, message)) {
            if (!ended && !check.lineParsed) {
                return reject(result, "a cut file: line %lld: %s", line,
                              "the last line is cut off");
            }
            if (std::strstr(message, "test hook") != nullptr) {
                return reject(result, "a test hook: line %lld: %s", line, message);
            }
            return reject(result, "a bad line: line %lld: %s", line, message);
        }
        if (command.kind == SCRIPT_NOTHING) continue;
        if (!started_play) {
            started_play = 1;
            hiScore = check.hiScore;
            result->hiScore = check.hiScore;
            result->speed = check.speed;
        }
        if (command.kind == SCRIPT_KEY) {
            if (command.inputKey == INPUT_KEY_ESCAPE) {
                if (!command.down) continue;
                result->score = score;
                result->level = level;
                if (!gameOver) {
                    return reject(result, "a game that never ends: line %lld: %s", line,
                                  "the recording closes while the game is still on");
                }
                result->state = VERIFY_VERIFIED;
                return VERIFY_VERIFIED;
            }
            applyKeyMap(command.inputKey, command.down);
            continue;
        }
        for (int32_t i = 0; i < command.value; i++) {
            if (result->ticks >= caps->maxTicks) {
                char what[64];
                std::snprintf(what, sizeof what, "more than %lld ticks",
                              static_cast<long long>(caps->maxTicks));
                return reject(result, "over a cap: line %lld: %s", line, what);
            }
            if ((result->ticks & 1023) == 1023) {
                const auto spent = std::chrono::steady_clock::now() - started;
                if (std::chrono::duration_cast<std::chrono::milliseconds>(spent).count() >
                    caps->maxWorkMs) {
                    char what[64];
                    std::snprintf(what, sizeof what, "more than %lld ms of work",
                                  static_cast<long long>(caps->maxWorkMs));
                    return reject(result, "over a cap: line %lld: %s", line, what);
                }
            }
            lastFrameTime = readClock() - framePeriodMs;  // the pacing wait ends at once
            tick();
            result->ticks++;
            result->score = score;
            result->level = level;
        }
    }
    return reject(result, "a cut file: line %lld: %s", line, "the recording ends before its close");
}

int32_t verifyRecording(const char* bytes, size_t length, const VerifyCaps* caps,
                        VerifyResult* result) {
    *result = VerifyResult{VERIFY_REJECTED, 0, 0, 0, 100, 0, 1, ""};
    std::lock_guard<std::mutex> hold(rulesLock);
    resetRules();
    headlessReset();
    return replay(bytes, length, caps, result);
}
