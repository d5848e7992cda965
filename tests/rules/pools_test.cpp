// Pools and arena geometry: free slots, top indices, the wall clamp, box overlap, the enemy query.
#include <gtest/gtest.h>

#include <cstring>

#include "game/game.h"
#include "game/pools.h"
#include "platform/headless/headless.h"

namespace {

// Checks the pool helpers and the arena geometry by writing straight into the global pools and
// comparing what the helpers return or change. The fixture returns the rules to program start,
// with empty pools and top indices at -1. Slot searches and the enemy query report failure with
// the pool's capacity, an index one past the last slot, so a caller must test for it before
// indexing. The wall clamp and the box test run from tables on local actors and leave the pools
// alone.
class RulesPools : public ::testing::Test {
protected:
    void SetUp() override {
        resetRules();
        headlessReset();
    }
};

// Starts from a zeroed record, so nothing stays from an earlier use of the slot. The top index is
// only raised, never lowered, which lets enemies be placed in any order.
void placeEnemyAt(int32_t slot, int32_t x, int32_t y) {
    enemies[slot] = Actor{};
    enemies[slot].active = 1;
    enemies[slot].x = x;
    enemies[slot].y = y;
    if (slot > enemyTop) enemyTop = slot;
}

TEST_F(RulesPools, ProgramStartHasEmptyPoolsAndTopsAtMinusOne) {
    EXPECT_EQ(shotTop, -1);
    EXPECT_EQ(enemyTop, -1);
    EXPECT_EQ(blastTop, -1);
    EXPECT_EQ(findFreeSlot(enemies, ENEMY_CAPACITY), 0);
    // With no enemy active the query gives ENEMY_CAPACITY, not -1.
    EXPECT_EQ(findEnemyTouching(&player, PLAYER_SIZE), ENEMY_CAPACITY);
}

TEST_F(RulesPools, FindFreeSlotTakesTheLowestInactive) {
    for (Actor& shot : shots) shot.active = 1;
    // A full pool gives its capacity, 4 here and 50 for the enemies.
    EXPECT_EQ(findFreeSlot(shots, SHOT_CAPACITY), 4);
    for (Actor& enemy : enemies) enemy.active = 1;
    EXPECT_EQ(findFreeSlot(enemies, ENEMY_CAPACITY), 50);
    enemies[37].active = 0;
    enemies[12].active = 0;
    EXPECT_EQ(findFreeSlot(enemies, ENEMY_CAPACITY), 12);

    // Builds a pool with a gap: slots 0 and 2 are taken, so the search must stop at 1 and not go
    // on past the highest used slot.
    clearPool(blasts, BLAST_CAPACITY);
    blasts[0].active = 1;
    blasts[2].active = 1;
    EXPECT_EQ(findFreeSlot(blasts, BLAST_CAPACITY), 1);
}

// Clearing leaves enemyTop at 29, so code that wants an empty pool with a matching top index has
// to set the index itself.
TEST_F(RulesPools, ClearPoolZeroesRecordsButKeepsTheTopIndex) {
    placeEnemyAt(29, 5, 6);
    enemies[29].hitPoints = 3;
    // Slot 3 is not active but holds a stray value; clearing must reach such records too.
    enemies[3].counter = 9;
    clearPool(enemies, ENEMY_CAPACITY);
    EXPECT_EQ(enemyTop, 29);
    for (const Actor& enemy : enemies) {
        Actor zero{};
        EXPECT_EQ(0, std::memcmp(&enemy, &zero, sizeof zero));
    }
}

// Start values first, then the expected ones. wantResult is 1 when at least one axis was clamped,
// with or without bounce.
struct ClampCase {
    int32_t size, bounce, x, y, dx, dy;
    int32_t wantX, wantY, wantDx, wantDy, wantResult;
};

// The range on each axis is 0 to 256 - size, both ends included: 232 for size 24 and 248 for size
// 8. The axes are handled apart, so in the first row x goes from -3 to 0 and dx from -8 to 8 while
// dy stays 3.
TEST_F(RulesPools, KeepInArenaClampsStrictlyAndFlipsOnlyWithBounce) {
    const ClampCase cases[] = {
        {24, 1, -3, 50, -8, 3, 0, 50, 8, 3, 1},
        {24, 1, 232, 50, 5, 3, 232, 50, 5, 3, 0},  // flush with the right wall: inside
        {24, 1, 233, 50, 5, 3, 232, 50, -5, 3, 1},
        {24, 1, -3, 50, 5, 3, 0, 50, -5, 3, 1},  // flips the sign whatever it was
        {24, 1, 10, -4, 0, -6, 10, 0, 0, 6, 1},
        {24, 1, 10, 233, 2, 7, 10, 232, 2, -7, 1},
        {24, 1, -1, 240, -2, 7, 0, 232, 2, -7, 1},  // a corner: both axes
        {24, 1, 300, -9, 4, -4, 232, 0, -4, 4, 1},
        {24, 0, -1, 240, -2, 7, 0, 232, -2, 7, 1},   // no bounce: velocity kept
        {24, 0, 0, 0, -13, -13, 0, 0, -13, -13, 0},  // flush with two walls
        {8, 0, 249, 100, 14, 0, 248, 100, 14, 0, 1},
        {8, 0, 248, 248, 14, 14, 248, 248, 14, 14, 0},
        {8, 1, 100, 249, 0, 14, 100, 248, 0, -14, 1},
    };
    for (const ClampCase& c : cases) {
        Actor a{};
        // The fields the clamp has no business with get distinct values, so a stray write to one
        // of them would show below.
        a.active = 7;
        a.kind = 5;
        a.x = c.x;
        a.y = c.y;
        a.dx = c.dx;
        a.dy = c.dy;
        a.faceX = 3;
        a.faceY = 4;
        a.hitPoints = 6;
        a.counter = 8;
        a.frame = 9;
        int32_t result = keepInArena(&a, c.size, c.bounce);
        SCOPED_TRACE(::testing::Message()
                     << "size " << c.size << " bounce " << c.bounce << " at " << c.x << "," << c.y);
        EXPECT_EQ(result, c.wantResult);
        EXPECT_EQ(a.x, c.wantX);
        EXPECT_EQ(a.y, c.wantY);
        EXPECT_EQ(a.dx, c.wantDx);
        EXPECT_EQ(a.dy, c.wantDy);
        EXPECT_EQ(a.active, 7);
        EXPECT_EQ(a.kind, 5);
        EXPECT_EQ(a.faceX, 3);
        EXPECT_EQ(a.faceY, 4);
        EXPECT_EQ(a.hitPoints, 6);
        EXPECT_EQ(a.counter, 8);
        EXPECT_EQ(a.frame, 9);
    }
}

struct OverlapCase {
    int32_t x, y, size, want;
};

// Touching edges do not count. A box at x 124 starts where 100 + 24 ends and misses, while 123
// overlaps by one; on the other side 92 + 8 = 100 misses and 93 hits. None of these actors is
// active, so only position and size decide.
TEST_F(RulesPools, BoxesOverlapOnlyWhenInteriorsMeet) {
    // Against a 24 x 24 box at (100, 100).
    const OverlapCase cases[] = {
        {124, 100, 8, 0}, {123, 100, 8, 1}, {92, 100, 8, 0},   {93, 100, 8, 1},   {100, 124, 8, 0},
        {100, 123, 8, 1}, {100, 92, 8, 0},  {100, 93, 8, 1},   {124, 124, 8, 0},  {92, 92, 8, 0},
        {93, 93, 8, 1},   {123, 123, 8, 1}, {124, 100, 24, 0}, {123, 100, 24, 1}, {76, 100, 24, 0},
        {77, 77, 24, 1},  {110, 110, 8, 1},
    };
    Actor enemy{};
    enemy.x = 100;
    enemy.y = 100;
    for (const OverlapCase& c : cases) {
        Actor other{};
        other.x = c.x;
        other.y = c.y;
        EXPECT_EQ(boxesOverlap(&enemy, &other, 24, c.size), c.want) << c.x << "," << c.y;
        // Swapping the actors together with their sizes must give the same answer.
        EXPECT_EQ(boxesOverlap(&other, &enemy, c.size, 24), c.want)
            << "swapped " << c.x << "," << c.y;
    }
}

TEST_F(RulesPools, EnemyQueryReturnsTheHighestActiveOverlap) {
    Actor shot{};
    shot.x = 110;
    shot.y = 110;
    EXPECT_EQ(findEnemyTouching(&shot, SHOT_SIZE), 50);

    placeEnemyAt(3, 100, 100);
    placeEnemyAt(7, 105, 105);
    placeEnemyAt(9, 200, 200);  // active but elsewhere
    // The shot covers 110 to 118 on both axes and lies inside the boxes of slots 3 and 7; the
    // higher slot wins.
    EXPECT_EQ(findEnemyTouching(&shot, SHOT_SIZE), 7);
    enemies[7].active = 0;  // an inactive slot never matches, whatever its position
    EXPECT_EQ(findEnemyTouching(&shot, SHOT_SIZE), 3);
    shot.active = 0;  // the asking actor's own flag is not looked at
    EXPECT_EQ(findEnemyTouching(&shot, SHOT_SIZE), 3);
    // Slot 3 ends at 100 + 24 = 124 and only touches. Slot 7 reaches 129 and would overlap, but it
    // is inactive.
    shot.x = 124;  // edge contact
    EXPECT_EQ(findEnemyTouching(&shot, SHOT_SIZE), 50);
}

}  // namespace
