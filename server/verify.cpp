// A submitted recording replayed through the rules, from memory, with the one recording reader.
#include "server/verify.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "game/game.h"
#include "game/platform.h"
#include "game/recording.h"
#include "platform/headless/headless.h"

// Runs submitted recording text through the game's global rules and reports the score and level
// the replay reached. verifyRecording resets the rules and the headless platform, opens the text
// and hands it to replay, which alternates nextRecordingTick and tick until the reader stops or a
// cap is passed. Refusals go through reject, which fills in both reason and state. rulesLock has
// to be held from the reset to the return, because score, level, gameOver and the static run are
// shared by all callers.
static std::mutex rulesLock;

VerifyCaps defaultVerifyCaps() { return VerifyCaps{RECORDING_TICKS_MAX, 2000}; }

static int32_t reject(VerifyResult* result, const char* kind, int64_t line, const char* what) {
    std::snprintf(result->reason, sizeof result->reason, "%s: line %lld: %s", kind,
                  static_cast<long long>(line), what);
    result->state = VERIFY_REJECTED;
    return VERIFY_REJECTED;
}

// The reader's reason, sorted into the kinds a submitter is told of.
static const char* problemKind(const RecordingRun* run) {
    // Matched as substrings of the reader's message, first hit wins; rewording a message there
    // drops it to "a bad line" here.
    static const char* const KINDS[][2] = {
        {"no recording header", "not a recording"},
        {"made with rules", "an unknown rules version"},
        {"test hook", "a test hook"},
        {"ticks, the most a recording holds", "over a cap"},
        {"larger than", "over a cap"},
        {"ends before its close", "a cut file"},
        {"last line is cut off", "a cut file"},
    };
    for (const auto& kind : KINDS) {
        if (std::strstr(run->problem, kind[0]) != nullptr) return kind[1];
    }
    return "a bad line";
}

static int32_t replay(RecordingRun* run, const VerifyCaps* caps, VerifyResult* result) {
    const auto started = std::chrono::steady_clock::now();
    hiScore = run->hiScore;
    result->hiScore = run->hiScore;
    result->speed = run->speed;
    int32_t step = RECORDING_TICK;
    while ((step = nextRecordingTick(run)) == RECORDING_TICK) {
        // Tested after the reader yields a tick but before it runs: with maxTicks 5, five ticks
        // run and a sixth is refused, leaving ticks at 5.
        if (result->ticks >= caps->maxTicks) {
            char what[64];
            std::snprintf(what, sizeof what, "more than %lld ticks",
                          static_cast<long long>(caps->maxTicks));
            return reject(result, "over a cap", run->line, what);
        }
        // Reads the clock once per 1024 ticks, first at 1023, then 2047. A shorter replay is never
        // timed, and a slow one can overrun maxWorkMs until the next reading.
        if ((result->ticks & 1023) == 1023) {
            const auto spent = std::chrono::steady_clock::now() - started;
            if (std::chrono::duration_cast<std::chrono::milliseconds>(spent).count() >
                caps->maxWorkMs) {
                char what[64];
                std::snprintf(what, sizeof what, "more than %lld ms of work",
                              static_cast<long long>(caps->maxWorkMs));
                return reject(result, "over a cap", run->line, what);
            }
        }
        lastFrameTime = readClock() - framePeriodMs;  // the pacing wait ends at once
        tick();
        result->ticks++;
    }
    // Copied before the last two checks, so a cut or unfinished game still reports how far it got;
    // a cap refusal returns earlier and leaves both at 0.
    result->score = score;
    result->level = level;
    if (step != RECORDING_CLOSED) return reject(result, problemKind(run), run->line, run->problem);
    if (!gameOver) {
        return reject(result, "a game that never ends", run->line,
                      "the recording closes while the game is still on");
    }
    result->state = VERIFY_VERIFIED;
    return VERIFY_VERIFIED;
}

int32_t verifyRecording(const char* bytes, size_t length, const VerifyCaps* caps,
                        VerifyResult* result) {
    *result = VerifyResult{VERIFY_REJECTED, 0, 0, 0, 100, 0, RULES_VERSION, ""};
    std::lock_guard<std::mutex> hold(rulesLock);
    resetRules();
    headlessReset();
    static RecordingRun run;  // its buffers are large; the lock makes it the one in use
    if (!openRecordingText(&run, bytes, length, RECORDING_NEEDS_HEADER)) {
        return reject(result, problemKind(&run), run.line, run.problem);
    }
    // The outcome is read from result->state below, so the run is closed whether the replay passed
    // or not.
    replay(&run, caps, result);
    closeRecordingRun(&run);
    return result->state;
}
