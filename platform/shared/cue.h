// Reading .wav cues into an audio device's format (SDL's loader, no device needed).
#pragma once
#include <SDL.h>

#include <cstddef>
#include <cstdint>

// A cue ready for the device: its bytes in the device's format.
struct CueSound {
    Uint8* bytes;  // SDL_malloc'd; freed by freeCue
    Uint32 length;
};

// Converts length bytes of audio in format from into format to, as a new CueSound. Returns 0,
// leaving *out empty, when there is nothing to convert or it cannot be converted.
int32_t convertSound(const SDL_AudioSpec* from, const Uint8* bytes, Uint32 length,
                     const SDL_AudioSpec* to, CueSound* out);
// Loads a .wav file (a path) converted to the device's format. Returns 0, leaving *out empty,
// when the file is missing, not a regular file (a FIFO or a device is never opened),
// unreadable, larger than 8 MB, or longer than 10 seconds once decoded; the header is checked
// before SDL's loader reserves what it claims.
int32_t readCueFile(const char* path, const SDL_AudioSpec* device, CueSound* out);
// The same for a .wav held in memory (for tests and fuzzing).
int32_t readCueMemory(const void* bytes, size_t size, const SDL_AudioSpec* device, CueSound* out);
void freeCue(CueSound* cue);
