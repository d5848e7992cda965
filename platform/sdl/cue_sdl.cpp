// Reading .wav cues with SDL's loader, capped in file size, declared size and length.
#include <SDL.h>
#include <unistd.h>

#include <cstring>

#include "platform/shared/cue.h"
#include "platform/shared/cue_caps.h"
#include "storage/game_files.h"

// A cue file holding more than this many bytes of decoded audio plays the beep instead.
constexpr Uint32 MAX_CUE_BYTES = 8u * 1024u * 1024u;

static void clearCue(CueSound* out) {
    out->bytes = nullptr;
    out->length = 0;
}

int32_t convertSound(const SDL_AudioSpec* from, const Uint8* bytes, Uint32 length,
                     const SDL_AudioSpec* to, CueSound* out) {
    clearCue(out);
    SDL_AudioCVT cvt;
    int built = SDL_BuildAudioCVT(&cvt, from->format, from->channels, from->freq, to->format,
                                  to->channels, to->freq);
    if (built < 0 || length == 0 || length > MAX_CUE_BYTES) {
        return 0;
    }
    cvt.len = static_cast<int>(length);
    cvt.buf = static_cast<Uint8*>(
        SDL_malloc(static_cast<size_t>(length) * static_cast<size_t>(cvt.len_mult)));
    if (cvt.buf == nullptr) {
        return 0;
    }
    std::memcpy(cvt.buf, bytes, length);
    if (built == 0) {
        cvt.len_cvt = cvt.len;  // already in the device's format
    } else if (SDL_ConvertAudio(&cvt) != 0) {
        SDL_free(cvt.buf);
        return 0;
    }
    out->bytes = cvt.buf;
    out->length = static_cast<Uint32>(cvt.len_cvt);
    return 1;
}

int32_t readCueMemory(const void* bytes, size_t size, const SDL_AudioSpec* device, CueSound* out) {
    clearCue(out);
    if (bytes == nullptr || size > MAX_CUE_FILE_BYTES ||
        !cueChunksAreSane(static_cast<const uint8_t*>(bytes), size)) {
        return 0;
    }
    SDL_AudioSpec fileSpec;
    Uint8* decoded = nullptr;
    Uint32 length = 0;
    if (SDL_LoadWAV_RW(SDL_RWFromConstMem(bytes, static_cast<int>(size)), 1, &fileSpec, &decoded,
                       &length) == nullptr) {
        return 0;
    }
    // The length in seconds is the same before and after conversion; checked before the
    // conversion allocates it at the device's rate.
    const int64_t frameBytes =
        static_cast<int64_t>(SDL_AUDIO_BITSIZE(fileSpec.format) / 8) * fileSpec.channels;
    const int64_t frames = frameBytes > 0 ? length / frameBytes : 0;
    int32_t ok = 0;
    if (fileSpec.freq > 0 && frames <= MAX_CUE_SECONDS * fileSpec.freq) {
        ok = convertSound(&fileSpec, decoded, length, device, out);
    }
    SDL_FreeWAV(decoded);
    return ok;
}

int32_t readCueFile(const char* path, const SDL_AudioSpec* device, CueSound* out) {
    clearCue(out);
    int fd = -1;
    int64_t size = 0;
    if (openGameFile(path, &fd, &size) != GAME_FILE_OPEN) {
        return 0;  // missing, or not a regular file: a FIFO would block SDL's reader for good
    }
    int32_t ok = 0;
    if (size > 0 && static_cast<uint64_t>(size) <= MAX_CUE_FILE_BYTES) {
        void* bytes = SDL_malloc(static_cast<size_t>(size));
        size_t got = 0;
        if (bytes != nullptr && readFully(fd, bytes, static_cast<size_t>(size), &got)) {
            ok = readCueMemory(bytes, got, device, out);
        }
        SDL_free(bytes);
    }
    close(fd);
    return ok;
}

void freeCue(CueSound* cue) {
    SDL_free(cue->bytes);
    clearCue(cue);
}
