// The status strip's text for every front end: the rules' caption on the first line and the
// game's state in words on the second, composed from the rule variables and from what the front
// end knows beyond the rules. Pure C++; the strip itself is laid out and drawn by draw/strip.h.
#pragma once
#include <cstdint>

// Room for a notice or a prompt, terminator included.
constexpr int32_t STATUS_HOOK_SIZE = 64;
// The longest second line that a window's strip shows at the window's own scale.
constexpr int32_t STATUS_LINE_FIT = 42;

// What the front end knows beyond the rules. Start from a zeroed record (StatusFacts facts = {})
// and set what applies; flags are 0 or 1.
struct StatusFacts {
    int32_t paused;       // the player paused the game (P): no tick runs
    int32_t focusLost;    // the window has no focus: no tick runs until it comes back
    int32_t escapeArmed;  // a first Escape paused the game: the next one closes
    int32_t replay;       // a recording drives the game, not the keys
    int32_t replayEnded;  // ... and it has run out: the last frame stands
    // The page on a touch screen: the words name the pad's and the bar's buttons, not keys
    // ("TAP START TO PLAY", "GAME OVER - HOLD START").
    int32_t touch;
    // A short notice shown for a few seconds before the state words ("MUTED", "SOUND ON",
    // "VOLUME 70"): the front end sets it and empties it again when its time is up. "" for none.
    char notice[STATUS_HOOK_SIZE];
    // The game speed in per cent when the player slowed it (80, 60): "SPEED 60/100" follows the
    // words while a game runs. 0 or 100: nothing.
    int32_t speed;
    // The start key as bound, for the title's words ("SPACE" in "SPACE: PLAY ..."): "" keeps
    // Space.
    char startKey[STATUS_HOOK_SIZE];
    // A prompt that stands instead of the state words and any notice while it is set ("PRESS A
    // KEY FOR UP", "NEW HIGH SCORE - YOUR INITIALS: A__", "DEMO"). "" for none.
    char prompt[STATUS_HOOK_SIZE];
    // The window is fullscreen: the title offers "F11: WINDOW".
    int32_t fullscreen;
};

// The game's state in words, from the rule variables (playing, gameOver, clearCountdown) and
// facts: the prompt when one is set; else, first that applies, "REPLAY ENDED - ESCAPE TO CLOSE",
// "ESCAPE AGAIN TO QUIT - P TO PLAY ON", "PAUSED - P TO PLAY ON" ("REPLAY PAUSED - ..." in a
// replay), "PAUSED - CLICK TO PLAY" in a game without the focus, "REPLAY", on the title the start
// key and the window keys, "GAME OVER - HOLD SPACE", "LEVEL CLEAR - HOLD FIRE", and nothing while
// the game runs. A notice goes in front, two spaces apart, where both fit STATUS_LINE_FIT
// characters; otherwise the notice stands alone, but never in place of the words of a pause, a
// first Escape or a replay run out (the notice then waits). Written into out (size bytes, cut to
// fit).
void composeStateWords(const StatusFacts* facts, char* out, int32_t size);
// Whether the notice shows with these facts (a prompt hides it; so do words it must not hide).
int32_t noticeShown(const StatusFacts* facts);
// The strip's whole text: caption (the rules' last caption text), '\n', the state words.
void composeStripText(const char* caption, const StatusFacts* facts, char* out, int32_t size);
// The window's title: the caption, ending in " (PAUSED)" while the game is paused by P or a first
// Escape. The window without a strip (--classic) shows nothing else.
void composeWindowTitle(const char* caption, const StatusFacts* facts, char* out, int32_t size);
