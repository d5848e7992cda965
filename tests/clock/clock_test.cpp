// The window game's clock and frame sleep: the sleep is to the very instant the clock first
// shows its target (never earlier, not a millisecond later), and a target that is not ahead
// returns at once instead of sleeping for weeks.
#include <gtest/gtest.h>

#include <cstdint>

#include "game/platform.h"
#include "platform/sdl/sdl_clock.h"

TEST(Clock, SleepEndsWhenTheClockShowsItsTarget) {
    for (uint32_t ahead : {1u, 2u, 3u, 1u, 5u, 1u, 2u}) {
        const uint32_t target = readClock() + ahead;
        sleepUntil(target);
        // Unsigned difference: the clock has reached the target (or passed it), even across a wrap.
        EXPECT_LT(readClock() - target, UINT32_MAX / 2) << "woke before " << target;
    }
}

TEST(Clock, TargetsThatAreNotAheadReturnAtOnce) {
    const uint32_t now = readClock();
    sleepUntil(now);
    sleepUntil(now - 1);
    sleepUntil(now - 35);
    sleepUntil(now + UINT32_MAX / 2 + 1);  // half the range ahead counts as behind
    // Reaching here is the test: ctest's timeout catches a sleep that took the target as ahead.
    SUCCEED();
}

// The deadline is the instant the floored millisecond clock first reads the target: exactly
// target ms, whatever part of a millisecond has passed when the wait begins. A deadline 1 ms
// late makes every 35 ms frame last 36.
TEST(Clock, TheSleepIsToTheInstantTheClockShowsItsTarget) {
    constexpr uint64_t MS = 1000000;
    const uint64_t base = 123456789ull * MS;  // a monotonic clock some days after boot
    const uint32_t baseMs = 123456789u;
    const struct {
        uint64_t nowNs;
        uint32_t target;
        uint64_t deadlineNs;
    } cases[] = {
        {base, baseMs + 35, base + 35 * MS},           // at a millisecond's start
        {base + 1, baseMs + 35, base + 35 * MS},       // just after it
        {base + MS / 2, baseMs + 35, base + 35 * MS},  // half way
        {base + MS - 1, baseMs + 35, base + 35 * MS},  // the last nanosecond before the next
        {base + MS, baseMs + 35, base + 35 * MS},      // the next: one ms less to go
        {base + 34 * MS + 999999, baseMs + 35, base + 35 * MS},
        {base, baseMs + 1, base + MS},
        {base, baseMs, 0},  // already shown
        {base + 35 * MS, baseMs + 35, 0},
        {base, baseMs - 1, 0},                   // passed
        {base, baseMs + UINT32_MAX / 2 + 1, 0},  // half the range ahead is behind
        // Across the 32-bit wrap of the clock: 2^32 ms after boot, and a little before it.
        {(1ull << 32) * MS - 10 * MS + 7, 25u, (1ull << 32) * MS + 25 * MS},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sleepDeadlineNs(c.target, c.nowNs), c.deadlineNs)
            << "now " << c.nowNs << " ns, target " << c.target << " ms";
    }
}
