// The five sound cues on one SDL audio device: converted once at start-up, queued on demand.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "game/platform.h"
#include "platform/sdl/sdl_paths.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/sdl_sound.h"
#include "platform/shared/cue.h"
#include "shell/shell.h"

// What the device is asked for; it may give something else, and the cues follow what it gives.
constexpr int WANTED_RATE = 22050;
// Small device buffer: a new cue cuts off the old one after at most this many samples.
constexpr Uint16 DEVICE_SAMPLES = 512;

// The beep for a missing cue: 120 ms of a soft 660 Hz square wave, 16-bit mono.
constexpr int32_t BEEP_SAMPLES = WANTED_RATE * 120 / 1000;
constexpr int32_t BEEP_HALF_PERIOD = WANTED_RATE / (2 * 660);
constexpr int16_t BEEP_LEVEL = 6000;

static SDL_AudioDeviceID audioDevice = 0;
static SDL_AudioSpec deviceSpec;
static CueSound cues[CUE_COUNT];
static int16_t beep[BEEP_SAMPLES];
static int32_t muted = 0;
// The volume in per cent; below 100 a cue is mixed down into quieter before it is queued, a
// buffer as long as the longest cue, made once when the device opens.
static int32_t volume = 100;
static Uint8* quieter = nullptr;
static Uint32 quieterSize = 0;

// Faded in and out over a few milliseconds so that the beep does not click.
static void makeBeep() {
    constexpr int32_t FADE = WANTED_RATE * 5 / 1000;
    for (int32_t i = 0; i < BEEP_SAMPLES; i++) {
        int32_t edge = i < BEEP_SAMPLES - 1 - i ? i : BEEP_SAMPLES - 1 - i;
        int32_t level = edge < FADE ? BEEP_LEVEL * edge / FADE : BEEP_LEVEL;
        beep[i] = static_cast<int16_t>((i / BEEP_HALF_PERIOD) % 2 == 0 ? level : -level);
    }
}

static int32_t loadBeep(int32_t cue) {
    SDL_AudioSpec beepSpec;
    SDL_zero(beepSpec);
    beepSpec.freq = WANTED_RATE;
    beepSpec.format = AUDIO_S16SYS;
    beepSpec.channels = 1;
    return convertSound(&beepSpec, reinterpret_cast<const Uint8*>(beep), sizeof beep, &deviceSpec,
                        &cues[cue]);
}

// While the device is looked for, standard error goes nowhere: on a machine without a sound
// card the sound library (ALSA) prints lines of its own there. Returns the saved descriptor.
static int quietStandardError() {
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && nowhere >= 0) dup2(nowhere, STDERR_FILENO);
    if (nowhere >= 0) close(nowhere);
    return saved;
}

static void restoreStandardError(int saved) {
    if (saved < 0) return;
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
}

// Starts the audio subsystem and opens the device; returns 0 with SDL's reason in
// SDL_GetError() when either fails (the subsystem is then closed again).
static int32_t openDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return 0;
    }
    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    wanted.freq = WANTED_RATE;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = DEVICE_SAMPLES;
    audioDevice = SDL_OpenAudioDevice(nullptr, 0, &wanted, &deviceSpec, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (audioDevice == 0) {
        // Closing the subsystem would overwrite the reason.
        char reason[256];
        std::snprintf(reason, sizeof reason, "%s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SDL_SetError("%s", reason);
        return 0;
    }
    return 1;
}

int32_t openSound() {
    int saved = quietStandardError();
    int32_t opened = openDevice();
    restoreStandardError(saved);
    if (!opened) {
        const char* reason = SDL_GetError();
        std::fprintf(stderr, "karvold: sound is off: %s\n",
                     reason[0] != '\0' ? reason : "no sound device could be opened");
        return 0;
    }
    makeBeep();
    for (int32_t cue = 0; cue < CUE_COUNT; cue++) {
        if (!readCueFile(gameFile(CUE_FILES[cue]), &deviceSpec, &cues[cue])) {
            loadBeep(cue);  // when even this fails, the cue stays silent
        }
    }
    for (const CueSound& cue : cues) {
        if (cue.bytes != nullptr && cue.length > quieterSize) quieterSize = cue.length;
    }
    quieter = static_cast<Uint8*>(SDL_malloc(quieterSize > 0 ? quieterSize : 1));
    SDL_PauseAudioDevice(audioDevice, 0);
    return 1;
}

void playCue(int32_t cue) {
    if (rulesUnseen) return;  // a recording checked behind the title
    if (audioDevice == 0 || cue < 0 || cue >= CUE_COUNT || cues[cue].bytes == nullptr) {
        return;
    }
    // Only one cue sounds at a time: the newest drops whatever is still queued.
    SDL_ClearQueuedAudio(audioDevice);
    if (muted || volume == 0) return;
    const CueSound* sound = &cues[cue];
    if (volume < 100 && quieter != nullptr && sound->length <= quieterSize) {
        SDL_memset(quieter, deviceSpec.silence, sound->length);
        SDL_MixAudioFormat(quieter, sound->bytes, deviceSpec.format, sound->length,
                           SDL_MIX_MAXVOLUME * volume / 100);
        SDL_QueueAudio(audioDevice, quieter, sound->length);
        return;
    }
    SDL_QueueAudio(audioDevice, sound->bytes, sound->length);
}

void setSoundVolume(int32_t percent) { volume = percent < 0 ? 0 : percent > 100 ? 100 : percent; }

void setSoundMuted(int32_t mute) {
    muted = mute != 0;
    if (muted && audioDevice != 0) SDL_ClearQueuedAudio(audioDevice);
}

void closeSound() {
    if (audioDevice == 0) {
        return;
    }
    SDL_ClearQueuedAudio(audioDevice);
    SDL_CloseAudioDevice(audioDevice);
    audioDevice = 0;
    for (CueSound& cue : cues) {
        freeCue(&cue);
    }
    SDL_free(quieter);
    quieter = nullptr;
    quieterSize = 0;
}
