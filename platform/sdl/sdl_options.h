// The window game's command line: the options record and the one parse that fills it.
#pragma once
#include <cstdint>

// Scales of the 256 x 256 picture: a factor 1..SCALE_MAX, SCALE_AUTO for the largest that
// fits the screen, or SCALE_DEFAULT (no --scale): 2 where that window fits the screen, else 1.
constexpr int32_t SCALE_DEFAULT = -1;
constexpr int32_t SCALE_AUTO = 0;
constexpr int32_t SCALE_MAX = 8;

struct Options {
    int32_t scale;           // --scale N|auto: 1..SCALE_MAX or SCALE_AUTO; SCALE_DEFAULT without
    int32_t fullscreen;      // --fullscreen: non-zero to start in fullscreen
    int32_t classic;         // --classic: the original's window (no strip, Escape closes at once)
    const char* data;        // --data DIR: the folder of the game's files; nullptr without it
    const char* recordPath;  // --record FILE: where the game is recorded; nullptr without it
    const char* replayPath;  // --replay FILE: the recording played instead of the keys
    // Each further option adds its field here, with its default in parseOptions.
};

// Fills *options from the command line. Returns 1 when the game should start. Returns 0 when
// the program should end at once with *exitStatus: --help and --version print to standard output
// (status 0, or 1 when that output cannot be written); an unknown option or a bad value prints
// one line and the usage to standard error (status 2). Nothing here touches the display.
int32_t parseOptions(int argc, char** argv, Options* options, int32_t* exitStatus);
