// The window game's command line: the options record and the one parse that fills it.
#pragma once
#include <cstdint>

// Scales of the 256 x 256 picture: a factor 1..SCALE_MAX, SCALE_AUTO for the largest that
// fits the screen, or SCALE_DEFAULT (no --scale): 2 where that window fits the screen, else 1.
constexpr int32_t SCALE_DEFAULT = -1;
constexpr int32_t SCALE_AUTO = 0;
constexpr int32_t SCALE_MAX = 8;

struct Options {
    int32_t scale;           // --scale N|auto: 1..SCALE_MAX or SCALE_AUTO; 1 without it
    int32_t scaleGiven;      // non-zero when --scale was given: it then wins over the settings
    int32_t fullscreen;      // --fullscreen: non-zero to start in fullscreen
    int32_t classic;         // --classic: the original's window (no strip, Escape closes at once)
    const char* data;        // --data DIR: the folder of the game's files; nullptr without it
    const char* recordPath;  // --record FILE: where the game is recorded; nullptr without it
    const char* replayPath;  // --replay FILE: the recording played instead of the keys
    int32_t replayTop;       // --replay-top N: entry N (1..10) of the top-ten table; 0 without
    const char* configPath;  // --config FILE: the settings file; nullptr for the usual one
    int32_t noConfig;        // --no-config: no settings file is read or written
    int32_t speed;           // --speed PERCENT: 100, 80 or 60; 0 without it
    int32_t calmFlashes;     // --calm-flashes: non-zero to draw the flashes as outlines
    const char* server;      // --server URL: the world table's address for this run; nullptr
    int32_t help;            // --help: print the help (with the keys as bound) and exit
    // Each further option adds its field here, with its default in parseOptions.
};

// Fills *options from the command line. Returns 1 when the game should start, or print the help
// (options->help). Returns 0 when the program should end at once with *exitStatus: --version
// prints to standard output (status 0, or 1 when that output cannot be written); an unknown
// option or a bad value prints one line and the usage to standard error (status 2). Nothing
// here touches the display.
int32_t parseOptions(int argc, char** argv, Options* options, int32_t* exitStatus);
// Prints the help, with the keys as they are bound now, to standard output. Returns the exit
// status: 0, or 1 when that output cannot be written.
int32_t printHelp();
