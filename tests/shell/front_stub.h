// A front end for the shell's tests: what the shell asked of it, and how it answers.
#pragma once
#include <cstdint>
#include <string>

struct StubFront {
    int32_t closeRequests;
    int32_t arenaShows;
    int32_t saves;       // calls of shellSaveSettings
    uint32_t savedBits;  // every setting asked to be saved since the last stubReset
    int32_t saveError;   // non-zero: saves fail with this errno value
    int32_t scoreError;  // non-zero: the data folder takes no files, with this errno value
    int32_t zoomScale;   // what shellZoom answers
    int32_t fullscreen;
    std::string gameFiles;  // the folder of the game's own files (the shipped demo)
};
extern StubFront stub;

// Everything back as a test begins: nothing asked, saves and the score succeed.
void stubReset();
// The strip's second line (the state words) as the shell composes it now.
std::string stateLine();
