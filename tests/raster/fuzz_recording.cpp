// libFuzzer target: any bytes as a recording given to --replay: the check of every line, the
// cut last line, and the replay applying its keys tick by tick.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "game/game.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/shared/settings.h"

// The window's key names are SDL's (sdl_settings.cpp); no key is read here.
int32_t knownKeyName(const char*) { return 1; }

// More ticks than this are not played one by one: a "tick 2147483647" line would take hours.
constexpr int32_t MAX_TICKS = 4096;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int fd = memfd_create("recording", MFD_CLOEXEC);
    static char path[64];
    if (fd < 0) return 0;
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        return 0;
    }
    resetRules();
    if (openReplay(path)) {
        startReplay();
        int32_t ticks = 0;
        while (ticks < MAX_TICKS && nextReplayTick()) ticks++;
        closeReplay();
    }
    return 0;
}
