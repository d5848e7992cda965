// Recordings on the page: every game kept in memory as a recording's text, offered as a file on
// request, and a recording handed to the page played back as the window's --replay plays it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/game.h"
#include "game/game_speed.h"
#include "game/platform.h"
#include "game/recording.h"
#include "input/keys.h"
#include "input/script.h"
#include "platform/web/web_platform.h"

// A recording longer than a recording may be stops growing (with one line for the player): it
// is hours of key changes, and the page's memory is the player's.
constexpr int32_t RECORD_MAX = static_cast<int32_t>(RECORDING_BYTES_MAX);
// Room kept for the closing line.
constexpr int32_t CLOSE_ROOM = 32;

static char* record = nullptr;
static int32_t recordUsed = 0;
static int32_t recordRoom = 0;
static int32_t recordFull = 0;
// Where the last line starts when it is a tick line that can still grow, else -1.
static int32_t tickLine = -1;
static int32_t tickCount = 0;

// Appends length bytes at offset at (the text then ends after them). 0 when there is no room.
static int32_t writeAt(const char* text, int32_t length, int32_t at) {
    if (recordFull) return 0;
    if (at + length + CLOSE_ROOM > recordRoom) {
        int32_t room = recordRoom == 0 ? 64 * 1024 : recordRoom * 2;
        if (room > RECORD_MAX) room = RECORD_MAX;
        char* grown = at + length + CLOSE_ROOM <= room
                          ? static_cast<char*>(std::realloc(record, static_cast<size_t>(room)))
                          : nullptr;
        if (grown == nullptr) {
            recordFull = 1;
            webSay("karvold: the recording is full; what came after it is not in it");
            return 0;
        }
        record = grown;
        recordRoom = room;
    }
    std::memcpy(record + at, text, static_cast<size_t>(length));
    recordUsed = at + length;
    return 1;
}

static void appendLine(const char* text) {
    tickLine = -1;
    writeAt(text, static_cast<int32_t>(std::strlen(text)), recordUsed);
}

void startRecording(int32_t hiScoreAtStart) {
    // A fresh start (another tab's high score on the title) drops what was kept before it.
    recordUsed = 0;
    recordFull = 0;
    tickLine = -1;
    tickCount = 0;
    char text[320];
    // The page plays at the original pace.
    formatRecordingHeader(text, sizeof text, hiScoreAtStart, 100);
    appendLine(text);
}

void recordKey(int32_t keyboardKey, int32_t down) {
    char text[32];
    if (!replaying() && formatKeyLine(text, sizeof text, keyboardKey, down)) appendLine(text);
}

void recordTick() {
    if (replaying()) return;
    char text[32];
    if (tickLine >= 0 && tickCount < INT32_MAX) {
        int32_t n = std::snprintf(text, sizeof text, "tick %d\n", tickCount + 1);
        if (writeAt(text, n, tickLine)) tickCount++;
        return;
    }
    const int32_t at = recordUsed;
    if (writeAt("tick 1\n", 7, at)) {
        tickLine = at;
        tickCount = 1;
    }
}

void offerRecording() {
    if (replaying() || record == nullptr) return;
    // The simulator closes on Escape exactly as the window closes: the file ends as a closed
    // game's does, while the game here goes on.
    static const char CLOSE[] = "down escape\n";
    std::memcpy(record + recordUsed, CLOSE, sizeof CLOSE - 1);
    webOfferFile("karvold.rec", record, recordUsed + static_cast<int32_t>(sizeof CLOSE - 1));
}

// The replay: the text is checked through once at the start, then read a line at a time
// between the ticks.
static char* replayText = nullptr;
static RecordingRun replayRun;
static int32_t replayMode = 0;
static int32_t replayHasHiScore = 0;
static int32_t replayHiScore = 0;
static int32_t replaySpeed = 100;

int32_t replaying() { return replayMode; }

static void dropReplayText() {
    closeRecordingRun(&replayRun);
    std::free(replayText);
    replayText = nullptr;
}

int32_t openReplay(const char* name, const char* text, int32_t length) {
    replayText = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (replayText == nullptr) {
        webReplayEnded("karvold", "karvold: the recording does not fit in memory");
        return 0;
    }
    std::memcpy(replayText, text, static_cast<size_t>(length));
    // A script without the header plays too, as in the window (without its test hooks).
    const int32_t opened = openRecordingText(&replayRun, replayText, static_cast<size_t>(length),
                                             RECORDING_OR_SCRIPT) &&
                           checkRecordingRun(&replayRun);
    if (!opened) {
        char reason[RECORDING_PROBLEM_SIZE + 96];
        std::snprintf(reason, sizeof reason, "karvold: %.64s:%lld: %s", name,
                      static_cast<long long>(replayRun.line), replayRun.problem);
        dropReplayText();
        webReplayEnded("karvold", reason);
        return 0;
    }
    if (replayRun.cut) {
        // A recording cut off by a kill or a full disk: its torn last line is left out.
        char warning[RECORDING_PROBLEM_SIZE + 64];
        std::snprintf(warning, sizeof warning,
                      "karvold: %.64s:%lld: %s (a cut last line, left out)", name,
                      static_cast<long long>(replayRun.cutLine), replayRun.problem);
        webSay(warning);
    }
    replayHasHiScore = replayRun.hasHiScore;
    replayHiScore = replayRun.hiScore;
    replaySpeed = replayRun.speed;
    replayMode = 1;
    return 1;
}

void startReplay() {
    // At the pace it was played at (as fast as it goes with &speed=max).
    framePeriodMs = speedPeriodMs(replaySpeed);
    if (!replayHasHiScore) return;
    // The recorded game started from this high score, whatever is stored here.
    hiScore = replayHiScore;
    char text[CAPTION_SIZE];
    std::snprintf(text, sizeof text, "HI-SCORE:%d", hiScore);
    setCaption(hiScore > 0 ? text : "karvold");
}

int32_t nextReplayTick() {
    if (replayText == nullptr) return 0;
    if (nextRecordingTick(&replayRun) == RECORDING_TICK) return 1;
    dropReplayText();
    return 0;
}
