// The game's generator: its known sequence, its wrap-around and the bound of randomBelow.
#include <gtest/gtest.h>

#include "game/game.h"
#include "game/random.h"

namespace {

// Steps a copy of the generator beside the real one and compares both the returned values and
// randomState after each draw. Unsigned arithmetic gives the copy its wrap at 32 bits.
uint32_t nextState(uint32_t state) { return state * 214013u + 2531011u; }

// The first value by hand: 1 * 214013 + 2531011 = 2745024, and shifted right by 16 bits that is
// 41.
TEST(RulesRandom, SeedOneGivesTheClassicSequence) {
    resetRules();
    seedRandom(1);
    const int32_t expected[] = {41, 18467, 6334, 26500, 19169};
    for (int32_t value : expected) {
        EXPECT_EQ(randomNext(), value);
    }
}

TEST(RulesRandom, StateWrapsModulo2To32AndKeepsFifteenBits) {
    const uint32_t seeds[] = {0u, 0xFFFFFFFFu, 0x80000000u, 123456789u};
    for (uint32_t seed : seeds) {
        seedRandom(seed);
        uint32_t model = seed;
        for (int32_t i = 0; i < 50; i++) {
            model = nextState(model);
            int32_t value = randomNext();
            ASSERT_EQ(value, static_cast<int32_t>((model >> 16) & 0x7FFFu)) << "seed " << seed;
            ASSERT_EQ(randomState, model);
        }
    }
}

TEST(RulesRandom, BelowIsOneDrawModuloTheBound) {
    // A draw is at most 32767, so bounds 32768 and 40000 leave it unchanged. Bound 1 always gives
    // 0 but must still advance the state.
    const int32_t bounds[] = {1, 2, 3, 9, 11, 208, 32767, 32768, 40000};
    for (int32_t n : bounds) {
        seedRandom(99);
        uint32_t model = 99;
        for (int32_t i = 0; i < 20; i++) {
            model = nextState(model);
            int32_t expected = static_cast<int32_t>((model >> 16) & 0x7FFFu) % n;
            ASSERT_EQ(randomBelow(n), expected) << "bound " << n;
            ASSERT_EQ(randomState, model) << "one draw per call, bound " << n;
        }
    }
}

}  // namespace
