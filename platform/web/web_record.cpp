// Recordings on the page: every game kept in memory as a recording's text, offered as a file on
// request, and a recording handed to the page played back as the window's --replay plays it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/game.h"
#include "game/platform.h"
#include "input/keys.h"
#include "input/script.h"
#include "platform/shared/game_speed.h"
#include "platform/shared/recording.h"
#include "platform/web/web_platform.h"

// A recording longer than this stops growing (with one line for the player): it is hours of
// key changes, and the page's memory is the player's.
constexpr int32_t RECORD_MAX = 16 * 1024 * 1024;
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
static int32_t replayLength = 0;
static int32_t replayAt = 0;
static int32_t replayMode = 0;
static int32_t replayTicksLeft = 0;
static RecordingCheck replayCheck;

int32_t replaying() { return replayMode; }

// The next line from at (without its "\n" or "\r\n") into text, cut to SCRIPT_LINE_MAX; moves
// at past it. Returns 0 at the end, -1 for a line that is too long or holds a NUL byte; *ended
// says whether the line had its line end.
static int32_t nextLine(int32_t* at, char* text, int32_t* ended) {
    if (*at >= replayLength) return 0;
    const char* start = replayText + *at;
    const char* end =
        static_cast<const char*>(std::memchr(start, '\n', static_cast<size_t>(replayLength - *at)));
    int32_t length = end != nullptr ? static_cast<int32_t>(end - start) : replayLength - *at;
    *ended = end != nullptr;
    *at += length + (end != nullptr ? 1 : 0);
    if (length > 0 && start[length - 1] == '\r') length--;
    if (length > static_cast<int32_t>(SCRIPT_LINE_MAX) ||
        std::memchr(start, '\0', static_cast<size_t>(length)) != nullptr) {
        return -1;
    }
    std::memcpy(text, start, static_cast<size_t>(length));
    text[length] = '\0';
    return 1;
}

int32_t openReplay(const char* name, const char* text, int32_t length) {
    replayText = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (replayText == nullptr) {
        webReplayEnded("karvold", "karvold: the recording does not fit in memory");
        return 0;
    }
    std::memcpy(replayText, text, static_cast<size_t>(length));
    replayLength = length;
    startRecordingCheck(&replayCheck);
    static char line[SCRIPT_LINE_BUFFER];
    char message[SCRIPT_MESSAGE_SIZE];
    int32_t at = 0;
    int32_t number = 0;
    int32_t ended = 1;
    int32_t read = 0;
    int32_t lineStart = 0;
    while ((read = nextLine(&at, line, &ended)) != 0) {
        number++;
        ScriptCommand command;
        if (read < 0) {
            std::snprintf(message, sizeof message, "%s", "the line is too long or holds a NUL");
        } else if (checkRecordingLine(line, &replayCheck, &command, message)) {
            lineStart = at;
            continue;
        } else if (!ended && !replayCheck.lineParsed) {
            // A recording cut off by a kill or a full disk: its torn last line is left out.
            char warning[SCRIPT_MESSAGE_SIZE + 64];
            std::snprintf(warning, sizeof warning,
                          "karvold: %.64s:%d: %s (a cut last line, left out)", name, number,
                          message);
            webSay(warning);
            replayLength = lineStart;
            break;
        }
        char reason[SCRIPT_MESSAGE_SIZE + 96];
        std::snprintf(reason, sizeof reason, "karvold: %.64s:%d: %s", name, number, message);
        webReplayEnded("karvold", reason);
        return 0;
    }
    replayMode = 1;
    return 1;
}

void startReplay() {
    // At the pace it was played at (as fast as it goes with &speed=max).
    framePeriodMs = speedPeriodMs(replayCheck.speed);
    if (!replayCheck.hasHiScore) return;
    // The recorded game started from this high score, whatever is stored here.
    hiScore = replayCheck.hiScore;
    char text[CAPTION_SIZE];
    std::snprintf(text, sizeof text, "HI-SCORE:%d", hiScore);
    setCaption(hiScore > 0 ? text : "karvold");
}

int32_t nextReplayTick() {
    if (replayText == nullptr) return 0;
    if (replayTicksLeft > 0) {
        replayTicksLeft--;
        return 1;
    }
    static char line[SCRIPT_LINE_BUFFER];
    int32_t ended = 1;
    while (nextLine(&replayAt, line, &ended) == 1) {
        const int32_t ticks = replayLine(line);
        if (ticks < 0) break;
        if (ticks > 0) {
            replayTicksLeft = ticks - 1;
            return 1;
        }
    }
    std::free(replayText);
    replayText = nullptr;
    return 0;
}
