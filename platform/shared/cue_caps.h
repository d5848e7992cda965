// The caps every cue loader keeps, looked at in the file's bytes before any decoder sees them.
#pragma once
#include <cstddef>
#include <cstdint>

// A cue file larger than this plays the beep instead; it is never read.
constexpr size_t MAX_CUE_FILE_BYTES = 8u * 1024u * 1024u;
// A cue longer than this plays the beep instead: a tiny file at 1 Hz would convert to hours.
constexpr int64_t MAX_CUE_SECONDS = 10;

// 1 when bytes hold a RIFF WAVE file none of whose data chunks claims more than a cue file may
// hold: decoders reserve the claimed size before they read, so a 4 KB file claiming 4 GB would
// cost 4 GB.
int32_t cueChunksAreSane(const uint8_t* bytes, size_t size);
// 1 when, besides, its format chunk describes PCM whose data lasts at most MAX_CUE_SECONDS:
// the check for a decoder that is handed the file whole (the browser's).
int32_t cueFileIsSane(const uint8_t* bytes, size_t size);
