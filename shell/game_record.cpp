// Every game played in the window, recorded in memory as it goes: the lines --record writes,
// from the tick that starts the game to its end, for the top-ten table.
#include <cstdio>
#include <cstring>

#include "game/game.h"
#include "game/recording.h"
#include "input/keys.h"
#include "input/script.h"
#include "shell/shell_parts.h"
#include "storage/top_table.h"

// Static, as all of the game's storage: a game's recording never allocates.
static char gameText[TOP_RECORDING_MAX];
static size_t gameUsed = 0;
// Set from the start of a game to its end; cleared too once a game outgrew the room.
static int32_t gameRecording = 0;
static int32_t gameTooLong = 0;
// Where the last line starts when it is a tick line that can still grow, and its count.
static size_t gameTickLine = 0;
static int32_t gameTickCount = 0;
static int32_t gameTickOpen = 0;

static void appendGameText(const char* text, size_t length) {
    if (!gameRecording) return;
    if (gameUsed + length > sizeof gameText) {
        gameRecording = 0;
        gameTooLong = 1;  // the game goes on and scores; it keeps no recording
        return;
    }
    std::memcpy(gameText + gameUsed, text, length);
    gameUsed += length;
}

static void appendGameLine(const char* text) {
    gameTickOpen = 0;
    appendGameText(text, std::strlen(text));
}

void gameRecordKey(int32_t keyboardKey, int32_t down) {
    char text[32];
    if (gameRecording && formatKeyLine(text, sizeof text, keyboardKey, down)) appendGameLine(text);
}

void gameRecordTick() {
    if (!gameRecording) return;
    char text[32];
    if (gameTickOpen && gameTickCount < INT32_MAX) {
        // The tick line is the last one: it is rewritten with the count one higher.
        gameUsed = gameTickLine;
        gameTickCount++;
    } else {
        gameTickLine = gameUsed;
        gameTickCount = 1;
    }
    int n = std::snprintf(text, sizeof text, "tick %d\n", gameTickCount);
    appendGameText(text, static_cast<size_t>(n));
    gameTickOpen = 1;
}

void beginGameRecording(int32_t hiScoreAtStart, int32_t speed) {
    gameUsed = 0;
    gameTooLong = 0;
    gameTickOpen = 0;
    gameRecording = 1;
    char text[512];
    formatRecordingHeader(text, sizeof text, hiScoreAtStart, speed);
    appendGameLine(text);
    // The recording replays from a clean start, where no key is down: the keys that are down
    // now go first, then the press of Space that this tick starts the game on. Only the held
    // bytes outlast the start, which clears every latch.
    const KeySlot* fire = &keys[KEY_FIRE];
    if (!keys[KEY_START].held) {
        gameRecordKey(INPUT_KEY_SPACE, 1);
        gameRecordKey(INPUT_KEY_SPACE, 0);
    } else {
        gameRecordKey(INPUT_KEY_SPACE, 1);
        if (!fire->held) gameRecordKey(INPUT_KEY_Z, 0);
    }
    if (fire->held && !keys[KEY_START].held) gameRecordKey(INPUT_KEY_Z, 1);
    const int32_t arrows[4][2] = {{KEY_LEFT, INPUT_KEY_LEFT},
                                  {KEY_RIGHT, INPUT_KEY_RIGHT},
                                  {KEY_UP, INPUT_KEY_UP},
                                  {KEY_DOWN, INPUT_KEY_DOWN}};
    for (const auto& arrow : arrows) {
        if (keys[arrow[0]].held) gameRecordKey(arrow[1], 1);
    }
}

const char* endGameRecording(size_t* length) {
    if (!gameRecording) {
        *length = 0;
        return nullptr;
    }
    appendGameLine("down escape\n");
    if (gameTooLong) {
        *length = 0;
        return nullptr;
    }
    gameRecording = 0;
    *length = gameUsed;
    return gameText;
}

void dropGameRecording() { gameRecording = 0; }
