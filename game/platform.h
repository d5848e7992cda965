// What the game rules ask of the platform. Exactly one implementation is linked in: the SDL
// window (karvold) or the headless stand-in (karvold-sim and the tests). No callbacks.
#pragma once
#include <cstdint>

// Sound cues, and the file each one plays, in one place: a new cue is a line in each.
enum Cue : int32_t {
    CUE_SHOT = 0,   // a shot is launched
    CUE_HIT = 1,    // a shot takes a hit point that was not the last
    CUE_KILL = 2,   // a shot takes an enemy's last hit point
    CUE_OUCH = 3,   // the player, unshielded, touches an enemy
    CUE_CLEAR = 4,  // the level-cleared jingle
};
constexpr int32_t CUE_COUNT = 5;
inline constexpr const char* CUE_FILES[CUE_COUNT] = {
    "missile.wav", "hit.wav", "kill.wav", "ouch.wav", "win.wav",
};

// Longest caption text, terminator included.
constexpr int32_t CAPTION_SIZE = 64;

// Millisecond clock: an unsigned 32-bit count that wraps.
uint32_t readClock();
// Lets the thread rest until readClock() would return clockValue, when that lies ahead (less
// than 2^31 ms ahead, the count wrapping); otherwise it returns at once. It may wake early or
// late: the frame pacing reads the clock again after it.
void sleepUntil(uint32_t clockValue);
// Starts cue 0..4 at once without waiting for it, cutting off the one still sounding.
void playCue(int32_t cue);
// Sets the window caption to text (ASCII).
void setCaption(const char* text);
// Copies "karv_t.bmp" into the back buffer (a missing or unreadable picture leaves it as it
// was) and presents the window, whatever the outcome.
void showTitle();
// Shows the back buffer in the window now.
void presentFrame();

// Clears the back buffer and draws the frame just played onto it: the player, the shield, the
// enemies, the shots and the blasts (the shared drawing code, draw/frame.h).
void renderFrame();
