// The window game's clock and frame sleep: the sleep never ends before the clock shows its
// target, and a target that is not ahead returns at once instead of sleeping for weeks.
#include <gtest/gtest.h>

#include <cstdint>

#include "game/platform.h"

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
