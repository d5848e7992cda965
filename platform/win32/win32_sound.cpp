// The Windows game's sound: the five cues decoded once at start (PCM .wav, 8 or 16 bits, mono
// or stereo, resampled to the stream's rate; a missing or refused file gets a short beep), and
// one waveOut stream fed by a thread of its own that waits on the stream's event. The game's
// thread only hands it the cue to start; nothing runs inside a callback.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/platform.h"
#include "platform/shared/cue_caps.h"
#include "platform/win32/win32_paths.h"
#include "platform/win32/win32_platform.h"
#include "shell/shell.h"
#include "storage/game_files.h"

constexpr int32_t STREAM_RATE = 22050;
// Three blocks of 10 ms queued: a cue starts within about 30 ms of its frame.
constexpr int32_t BLOCK_SAMPLES = 256;
constexpr int32_t BLOCK_COUNT = 3;
constexpr int32_t BEEP_SAMPLES = STREAM_RATE * 120 / 1000;
constexpr int32_t BEEP_HALF_PERIOD = STREAM_RATE / (2 * 660);
constexpr int16_t BEEP_LEVEL = 6000;

struct CueSamples {
    int16_t* samples;  // mono at STREAM_RATE; malloc'd at start
    int32_t count;
};
static CueSamples cues[CUE_COUNT];
static int16_t beep[BEEP_SAMPLES];

static HWAVEOUT stream = nullptr;
static HANDLE streamEvent = nullptr;
static HANDLE feeder = nullptr;
static WAVEHDR blocks[BLOCK_COUNT];
static int16_t blockSamples[BLOCK_COUNT][BLOCK_SAMPLES];

// What the game's thread tells the feeder: the cue to start, with a count that changes at every
// playCue (so a cue played twice restarts), the volume and mute, and the end.
static std::atomic<uint32_t> cueRequest{0};
static std::atomic<int32_t> volumeWanted{100};
static std::atomic<int32_t> mutedWanted{0};
static std::atomic<int32_t> feederEnds{0};

// A soft 660 Hz square wave, faded in and out over 5 ms so that it does not click.
static void makeBeep() {
    constexpr int32_t FADE = STREAM_RATE * 5 / 1000;
    for (int32_t i = 0; i < BEEP_SAMPLES; i++) {
        int32_t edge = i < BEEP_SAMPLES - 1 - i ? i : BEEP_SAMPLES - 1 - i;
        int32_t level = edge < FADE ? BEEP_LEVEL * edge / FADE : BEEP_LEVEL;
        beep[i] = static_cast<int16_t>((i / BEEP_HALF_PERIOD) % 2 == 0 ? level : -level);
    }
}

// One sample of the data at frame index, as 16 bits, the channels averaged.
static int32_t sampleAt(const uint8_t* data, int32_t index, int32_t channels, int32_t bits) {
    int32_t sum = 0;
    for (int32_t c = 0; c < channels; c++) {
        if (bits == 8) {
            sum += (static_cast<int32_t>(data[index * channels + c]) - 128) * 256;
        } else {
            const uint8_t* at = data + (index * channels + c) * 2;
            sum += static_cast<int16_t>(static_cast<uint16_t>(at[0] | at[1] << 8));
        }
    }
    return sum / channels;
}

// Decodes a PCM .wav (within the cue caps) into out. Returns 0 for anything else.
static int32_t decodeCue(const uint8_t* bytes, size_t size, CueSamples* out) {
    if (!cueFileIsSane(bytes, size)) {
        return 0;
    }
    int32_t format = 0, channels = 0, rate = 0, bits = 0;
    const uint8_t* data = nullptr;
    size_t dataBytes = 0;
    size_t at = 12;
    while (at + 8 <= size) {
        const uint32_t length = readLittle32(bytes + at + 4);
        const uint8_t* body = bytes + at + 8;
        const size_t room = size - at - 8;
        if (std::memcmp(bytes + at, "fmt ", 4) == 0 && length >= 16 && room >= 16) {
            format = static_cast<int32_t>(readLittle16(body));
            channels = static_cast<int32_t>(readLittle16(body + 2));
            rate = static_cast<int32_t>(readLittle32(body + 4));
            bits = static_cast<int32_t>(readLittle16(body + 14));
        } else if (std::memcmp(bytes + at, "data", 4) == 0 && data == nullptr) {
            data = body;
            dataBytes = length < room ? length : room;
        }
        at += 8 + static_cast<size_t>(length) + (length & 1u);
    }
    if (format != 1 || channels < 1 || channels > 2 || (bits != 8 && bits != 16) || rate < 1000 ||
        rate > 192000 || data == nullptr) {
        return 0;
    }
    const int64_t frames = static_cast<int64_t>(dataBytes) / (channels * bits / 8);
    const int64_t count = frames * STREAM_RATE / rate;
    if (count <= 0 || count > MAX_CUE_SECONDS * STREAM_RATE) {
        return 0;
    }
    out->samples = static_cast<int16_t*>(std::malloc(static_cast<size_t>(count) * sizeof(int16_t)));
    if (out->samples == nullptr) {
        return 0;
    }
    for (int64_t i = 0; i < count; i++) {
        const int32_t source = static_cast<int32_t>(i * rate / STREAM_RATE);  // nearest before
        out->samples[i] = static_cast<int16_t>(sampleAt(data, source, channels, bits));
    }
    out->count = static_cast<int32_t>(count);
    return 1;
}

static int32_t loadCue(const char* path, CueSamples* out) {
    int fd = -1;
    int64_t size = 0;
    if (openGameFile(path, &fd, &size) != GAME_FILE_OPEN) {
        return 0;
    }
    int32_t decoded = 0;
    if (size > 0 && static_cast<uint64_t>(size) <= MAX_CUE_FILE_BYTES) {
        uint8_t* bytes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
        size_t got = 0;
        decoded = bytes != nullptr && readFully(fd, bytes, static_cast<size_t>(size), &got) &&
                  decodeCue(bytes, got, out);
        std::free(bytes);
    }
    _close(fd);
    return decoded;
}

// Fills one block from the voice: the cue last asked for, from where it stands.
static void fillBlock(int16_t* out, const CueSamples** voice, int32_t* position) {
    const int32_t volume = mutedWanted.load() ? 0 : volumeWanted.load();
    for (int32_t i = 0; i < BLOCK_SAMPLES; i++) {
        int32_t value = 0;
        if (*voice != nullptr && *position < (*voice)->count) {
            value = (*voice)->samples[*position] * volume / 100;
            (*position)++;
        }
        out[i] = static_cast<int16_t>(value);
    }
}

static DWORD WINAPI feedStream(void*) {
    const CueSamples* voice = nullptr;
    int32_t position = 0;
    uint32_t seen = cueRequest.load();
    while (!feederEnds.load()) {
        for (WAVEHDR& block : blocks) {
            if ((block.dwFlags & WHDR_DONE) == 0) continue;
            const uint32_t request = cueRequest.load();
            if (request != seen) {
                seen = request;
                const uint32_t cue = request & 0xFFu;
                voice = cue < static_cast<uint32_t>(CUE_COUNT) ? &cues[cue] : nullptr;
                position = 0;
            }
            fillBlock(reinterpret_cast<int16_t*>(block.lpData), &voice, &position);
            block.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
            waveOutWrite(stream, &block, sizeof block);
        }
        WaitForSingleObject(streamEvent, 50);
    }
    return 0;
}

int32_t openSound() {
    makeBeep();
    for (int32_t cue = 0; cue < CUE_COUNT; cue++) {
        if (!loadCue(gameFile(CUE_FILES[cue]), &cues[cue])) {
            cues[cue] = {beep, BEEP_SAMPLES};
        }
    }
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = STREAM_RATE;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = STREAM_RATE * 2;
    streamEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    MMRESULT opened = streamEvent == nullptr ? MMSYSERR_NOMEM
                                             : waveOutOpen(&stream, WAVE_MAPPER, &format,
                                                           reinterpret_cast<DWORD_PTR>(streamEvent),
                                                           0, CALLBACK_EVENT);
    if (opened != MMSYSERR_NOERROR) {
        stream = nullptr;
        std::fprintf(
            stderr, "karvold: sound is off: %s\n",
            waveOutGetNumDevs() == 0 ? "no sound device" : "the sound device cannot be opened");
        return 0;
    }
    for (int32_t i = 0; i < BLOCK_COUNT; i++) {
        std::memset(blockSamples[i], 0, sizeof blockSamples[i]);
        blocks[i] = {};
        blocks[i].lpData = reinterpret_cast<LPSTR>(blockSamples[i]);
        blocks[i].dwBufferLength = sizeof blockSamples[i];
        waveOutPrepareHeader(stream, &blocks[i], sizeof blocks[i]);
        blocks[i].dwFlags |= WHDR_DONE;  // free to fill
    }
    feederEnds.store(0);
    feeder = CreateThread(nullptr, 0, feedStream, nullptr, 0, nullptr);
    if (feeder == nullptr) {
        closeSound();
        return 0;
    }
    return 1;
}

void closeSound() {
    if (feeder != nullptr) {
        feederEnds.store(1);
        SetEvent(streamEvent);
        WaitForSingleObject(feeder, INFINITE);
        CloseHandle(feeder);
        feeder = nullptr;
    }
    if (stream != nullptr) {
        waveOutReset(stream);
        for (WAVEHDR& block : blocks) waveOutUnprepareHeader(stream, &block, sizeof block);
        waveOutClose(stream);
        stream = nullptr;
    }
    if (streamEvent != nullptr) CloseHandle(streamEvent);
    streamEvent = nullptr;
}

void playCue(int32_t cue) {
    if (rulesUnseen) return;  // a recording checked behind the title
    if (stream == nullptr || cue < 0 || cue >= CUE_COUNT) {
        return;
    }
    // Muted, a cue still cuts off the one sounding, and is not heard itself.
    const uint32_t count = (cueRequest.load() >> 8) + 1;
    const uint32_t heard = mutedWanted.load() ? 0xFFu : static_cast<uint32_t>(cue);
    cueRequest.store(count << 8 | heard);
}

void setSoundMuted(int32_t muted) { mutedWanted.store(muted != 0); }

void setSoundVolume(int32_t percent) {
    volumeWanted.store(percent < 0 ? 0 : percent > 100 ? 100 : percent);
}
