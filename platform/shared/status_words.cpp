// The status strip's text: the caption and the game's state in words.
#include "platform/shared/status_words.h"

#include <cstdio>
#include <cstring>

#include "game/game.h"

// The title's words, with the start key as bound.
static char titleWords[STATUS_HOOK_SIZE + 40];

// The words on a touch screen, where the player has the pad's Fire and Start and the bar's
// Pause and no keys.
static const char* touchWords(const StatusFacts* facts) {
    if (facts->replayEnded) return "REPLAY ENDED - TAP START TO PLAY";
    if (facts->paused) return facts->replay ? "REPLAY PAUSED - TAP PAUSE" : "PAUSED - TAP PAUSE";
    if (facts->focusLost && playing) return "PAUSED - TAP TO PLAY";
    if (facts->replay) return "REPLAY";
    if (!playing) return "TAP START TO PLAY";
    if (gameOver) return "GAME OVER - HOLD START";
    if (clearCountdown > 0) return "LEVEL CLEAR - HOLD FIRE";
    return "";
}

static const char* stateWords(const StatusFacts* facts) {
    if (facts->touch) return touchWords(facts);
    if (facts->replayEnded) return "REPLAY ENDED - ESCAPE TO CLOSE";
    if (facts->escapeArmed) return "ESCAPE AGAIN TO QUIT - P TO PLAY ON";
    if (facts->paused)
        return facts->replay ? "REPLAY PAUSED - P TO PLAY ON" : "PAUSED - P TO PLAY ON";
    if (facts->focusLost && playing) return "PAUSED - CLICK TO PLAY";
    if (facts->replay) return "REPLAY";
    if (!playing) {
        if (facts->startKey[0] == '\0') return "SPACE: PLAY  P: PAUSE  M: SOUND  F11: FULL";
        // A long key name drops window keys from the end, so that the line stays one the
        // window's strip holds at its own scale.
        static const char* const KEYS[] = {"  P: PAUSE  M: SOUND  F11: FULL",
                                           "  P: PAUSE  M: SOUND", "  P: PAUSE", ""};
        for (const char* keys : KEYS) {
            int n = std::snprintf(titleWords, sizeof titleWords, "%.*s: PLAY%s",
                                  STATUS_HOOK_SIZE - 1, facts->startKey, keys);
            if (n <= STATUS_LINE_FIT) break;
        }
        return titleWords;
    }
    if (gameOver) return "GAME OVER - HOLD SPACE";
    if (clearCountdown > 0) return "LEVEL CLEAR - HOLD FIRE";
    return "";
}

void composeStateWords(const StatusFacts* facts, char* out, int32_t size) {
    if (size <= 0) return;
    size_t room = static_cast<size_t>(size);
    if (facts->prompt[0] != '\0') {
        std::snprintf(out, room, "%.*s", STATUS_HOOK_SIZE - 1, facts->prompt);
        return;
    }
    const char* words = stateWords(facts);
    // A slowed game says so while it runs, after the words where they leave room.
    char slowed[STATUS_LINE_FIT + 1];
    if (playing && facts->speed > 0 && facts->speed != 100) {
        int n = std::snprintf(slowed, sizeof slowed, "%s%sSPEED %d/100", words,
                              words[0] != '\0' ? "  " : "", static_cast<int>(facts->speed));
        if (n > 0 && n < static_cast<int>(sizeof slowed)) words = slowed;
    }
    size_t noticeLength = strnlen(facts->notice, STATUS_HOOK_SIZE - 1);
    if (noticeLength == 0) {
        std::snprintf(out, room, "%s", words);
    } else if (words[0] != '\0' && noticeLength + 2 + std::strlen(words) <= STATUS_LINE_FIT) {
        std::snprintf(out, room, "%.*s  %s", static_cast<int>(noticeLength), facts->notice, words);
    } else {
        std::snprintf(out, room, "%.*s", static_cast<int>(noticeLength), facts->notice);
    }
}

void composeStripText(const char* caption, const StatusFacts* facts, char* out, int32_t size) {
    if (size <= 0) return;
    int written = std::snprintf(out, static_cast<size_t>(size), "%s\n", caption);
    if (written < 0 || written >= size) return;
    composeStateWords(facts, out + written, size - written);
}

void composeWindowTitle(const char* caption, const StatusFacts* facts, char* out, int32_t size) {
    if (size <= 0) return;
    std::snprintf(out, static_cast<size_t>(size),
                  facts->paused || facts->escapeArmed ? "%s (PAUSED)" : "%s", caption);
}
