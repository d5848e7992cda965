// libFuzzer target: any bytes as a .wav cue, checked, decoded and converted for a few devices.
#include <SDL.h>

#include <cstddef>
#include <cstdint>

#include "platform/shared/cue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Devices as the game may get them: what it asks for, and two it may be given instead.
    static const SDL_AudioSpec devices[] = {
        {22050, AUDIO_S16SYS, 1, 0, 512, 0, 0, nullptr, nullptr},
        {48000, AUDIO_F32SYS, 2, 0, 1024, 0, 0, nullptr, nullptr},
        {8000, AUDIO_U8, 1, 0, 256, 0, 0, nullptr, nullptr},
    };
    for (const SDL_AudioSpec& device : devices) {
        CueSound cue;
        if (readCueMemory(data, size, &device, &cue)) {
            // Every byte is read, so that a length running past the buffer shows.
            volatile uint8_t sum = 0;
            for (Uint32 i = 0; i < cue.length; i++) sum = static_cast<uint8_t>(sum + cue.bytes[i]);
            freeCue(&cue);
        }
    }
    return 0;
}
