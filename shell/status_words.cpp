// The status strip's text: the caption and the game's state in words.
#include "shell/status_words.h"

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
        // Fullscreen offers the way back to the window (its margin breaks the line as needed).
        const char* f11 = facts->fullscreen ? "  F11: WINDOW" : "  F11: FULL";
        if (facts->startKey[0] == '\0') {
            std::snprintf(titleWords, sizeof titleWords, "SPACE: PLAY  P: PAUSE  M: SOUND%s", f11);
            return titleWords;
        }
        // A long key name drops window keys from the end, so that the line stays one the
        // window's strip holds at its own scale.
        static const char* const KEYS[] = {"  P: PAUSE  M: SOUND", "  P: PAUSE  M: SOUND",
                                           "  P: PAUSE", ""};
        for (int32_t i = 0; i < 4; i++) {
            int n =
                std::snprintf(titleWords, sizeof titleWords, "%.*s: PLAY%s%s", STATUS_HOOK_SIZE - 1,
                              facts->startKey, KEYS[i], i == 0 ? f11 : "");
            // Fullscreen's margin breaks the line between words: there it need not fit one.
            if (n <= STATUS_LINE_FIT || facts->fullscreen) break;
        }
        return titleWords;
    }
    if (gameOver) return "GAME OVER - HOLD SPACE";
    if (clearCountdown > 0) return "LEVEL CLEAR - HOLD FIRE";
    return "";
}

// The state words with the slowed game's speed after them where they leave room.
static const char* wordsOf(const StatusFacts* facts, char* slowed, size_t size) {
    const char* words = stateWords(facts);
    if (playing && facts->speed > 0 && facts->speed != 100) {
        int n = std::snprintf(slowed, size, "%s%sSPEED %d/100", words, words[0] != '\0' ? "  " : "",
                              static_cast<int>(facts->speed));
        if (n > 0 && n < static_cast<int>(size)) words = slowed;
    }
    return words;
}

// Words a notice must never hide: the pause's and the first Escape's way on.
static int32_t wordsStand(const StatusFacts* facts) {
    return facts->escapeArmed || facts->paused || facts->replayEnded;
}

int32_t noticeShown(const StatusFacts* facts) {
    size_t noticeLength = strnlen(facts->notice, STATUS_HOOK_SIZE - 1);
    if (noticeLength == 0 || facts->prompt[0] != '\0') return 0;
    char slowed[STATUS_LINE_FIT + 1];
    const char* words = wordsOf(facts, slowed, sizeof slowed);
    if (words[0] == '\0') return 1;
    return noticeLength + 2 + std::strlen(words) <= STATUS_LINE_FIT || !wordsStand(facts);
}

void composeStateWords(const StatusFacts* facts, char* out, int32_t size) {
    if (size <= 0) return;
    size_t room = static_cast<size_t>(size);
    if (facts->prompt[0] != '\0') {
        std::snprintf(out, room, "%.*s", STATUS_HOOK_SIZE - 1, facts->prompt);
        return;
    }
    char slowedWords[STATUS_LINE_FIT + 1];
    const char* words = wordsOf(facts, slowedWords, sizeof slowedWords);
    size_t noticeLength = strnlen(facts->notice, STATUS_HOOK_SIZE - 1);
    if (noticeLength == 0 || !noticeShown(facts)) {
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
