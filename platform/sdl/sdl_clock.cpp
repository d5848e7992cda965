// The game's millisecond clock and the one sleep of each frame wait, both on CLOCK_MONOTONIC.
#include <errno.h>
#include <time.h>

#include <cstdint>

#include "game/platform.h"
#include "platform/sdl/sdl_clock.h"

constexpr uint64_t NS_PER_MS = 1000000;
constexpr uint64_t NS_PER_S = 1000000000;

static uint64_t monotonicNs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * NS_PER_S + static_cast<uint64_t>(now.tv_nsec);
}

// Whole milliseconds of CLOCK_MONOTONIC, floored, as an unsigned 32-bit count that wraps. The
// clock reads c from the very instant c ms have passed until the next one, so the instant a
// reading first shows c is plain arithmetic on the same clock that clock_nanosleep waits on.
uint32_t readClock() { return static_cast<uint32_t>(monotonicNs() / NS_PER_MS); }

uint64_t sleepDeadlineNs(uint32_t clockValue, uint64_t nowNs) {
    const uint64_t nowMs = nowNs / NS_PER_MS;
    const uint32_t ahead = clockValue - static_cast<uint32_t>(nowMs);
    // Not ahead (or so far ahead that it is really behind, past the wrap): nothing to wait for.
    if (ahead == 0 || ahead > UINT32_MAX / 2) {
        return 0;
    }
    return (nowMs + ahead) * NS_PER_MS;
}

void sleepUntil(uint32_t clockValue) {
#if KARVOLD_BUSY_WAIT
    // The plain busy wait, built only to measure what the sleep saves.
    (void)clockValue;
#else
    const uint64_t deadline = sleepDeadlineNs(clockValue, monotonicNs());
    if (deadline == 0) {
        return;
    }
    struct timespec at;
    at.tv_sec = static_cast<time_t>(deadline / NS_PER_S);
    at.tv_nsec = static_cast<long>(deadline % NS_PER_S);
    // A signal handler ends the sleep early; the same absolute deadline stays right.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {}
#endif
}
