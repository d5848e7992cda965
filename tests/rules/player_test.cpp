// The player's step, facing, firing and shield, and the flight of shots.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/game.h"
#include "game/platform.h"
#include "game/player.h"
#include "game/pools.h"
#include "game/random.h"
#include "input/keys.h"
#include "platform/headless/headless.h"

namespace {

// Drives the rules through the global player, shots and keys, and checks the fields after each
// step. The fixture brings the rules and the headless platform back to their start, then places
// the player at 116, 116 facing right with its counter at 22. A test sets key slots, calls
// updatePlayer for the step and the launch, and calls updateShots on its own where flight matters,
// so the two halves of a frame are checked apart. Shots written straight into the pool need
// shotTop set by hand as well.
class RulesPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        resetRules();
        headlessReset();
        resetPlayer();
    }
};

void hold(int32_t slot) { setKey(slot, 1); }

void release(int32_t slot) { setKey(slot, 0); }

// Leaves the slot released but its pressed latch set, so the next updatePlayer sees one press and
// no held key.
void pressFire() {
    setKey(KEY_FIRE, 1);
    setKey(KEY_FIRE, 0);
}

// Counts over the whole pool instead of up to shotTop, so the result does not depend on the top
// index being right.
int32_t activeShots() {
    int32_t n = 0;
    for (const Actor& shot : shots) n += shot.active ? 1 : 0;
    return n;
}

TEST_F(RulesPlayer, ResetSetsExactlyTheStartFields) {
    // Every field gets a value unlike its start value, so a field that resetPlayer skips shows up:
    // active 5, kind 6 and hitPoints 9 must survive.
    player = Actor{5, 6, 1, 2, 3, 4, 7, 8, 9, 10, 11};
    shots[1].active = 1;
    shots[1].x = 40;
    resetPlayer();
    EXPECT_EQ(player.x, 116);
    EXPECT_EQ(player.y, 116);
    EXPECT_EQ(player.dx, 0);
    EXPECT_EQ(player.dy, 0);
    EXPECT_EQ(player.faceX, 1);
    EXPECT_EQ(player.faceY, 0);
    EXPECT_EQ(player.counter, 22);
    EXPECT_EQ(player.frame, 0);
    EXPECT_EQ(player.active, 5);
    EXPECT_EQ(player.kind, 6);
    EXPECT_EQ(player.hitPoints, 9);
    EXPECT_EQ(shots[1].active, 1);
    EXPECT_EQ(shots[1].x, 40);
}

struct StepCase {
    std::vector<int32_t> held;
    int32_t dx, dy;
};

TEST_F(RulesPlayer, HeldKeysGiveAnEightWayStepRightAndDownWinning) {
    const StepCase cases[] = {
        {{}, 0, 0},
        {{KEY_LEFT}, -13, 0},
        {{KEY_RIGHT}, 13, 0},
        {{KEY_UP}, 0, -13},
        {{KEY_DOWN}, 0, 13},
        {{KEY_LEFT, KEY_RIGHT}, 13, 0},
        {{KEY_UP, KEY_DOWN}, 0, 13},
        {{KEY_LEFT, KEY_UP}, -13, -13},
        {{KEY_RIGHT, KEY_DOWN}, 13, 13},
        {{KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN}, 13, 13},
    };
    for (const StepCase& c : cases) {
        resetPlayer();
        // Slots held for the previous case would otherwise carry over and add to this one.
        clearKeys();
        for (int32_t slot : c.held) hold(slot);
        updatePlayer();
        SCOPED_TRACE(::testing::Message() << "step " << c.dx << "," << c.dy);
        EXPECT_EQ(player.dx, c.dx);
        EXPECT_EQ(player.dy, c.dy);
        EXPECT_EQ(player.x, 116 + c.dx);
        EXPECT_EQ(player.y, 116 + c.dy);
        bool moved = c.dx != 0 || c.dy != 0;
        // Facing takes the step itself, so it becomes 13 or -13 and not 1; without a step it keeps
        // the 1, 0 from the reset.
        EXPECT_EQ(player.faceX, moved ? c.dx : 1);
        EXPECT_EQ(player.faceY, moved ? c.dy : 0);
        EXPECT_EQ(player.frame, moved ? 1 : 0);
    }
}

TEST_F(RulesPlayer, WalkingClampsAtTheWalls) {
    // Eight steps of 13 lead from 116 to 12; the ninth would reach -1 and is clamped to 0.
    const int32_t left[] = {103, 90, 77, 64, 51, 38, 25, 12, 0, 0};
    hold(KEY_LEFT);
    for (int32_t x : left) {
        updatePlayer();
        EXPECT_EQ(player.x, x);
    }
    release(KEY_LEFT);
    resetPlayer();
    // The ninth step would reach 233; the limit is 232, where the 24 wide player touches the wall
    // at 256.
    const int32_t right[] = {129, 142, 155, 168, 181, 194, 207, 220, 232, 232};
    hold(KEY_RIGHT);
    for (int32_t x : right) {
        updatePlayer();
        EXPECT_EQ(player.x, x);
    }
}

// Facing and picture follow the held key, not the distance covered: the step to 245 is clamped
// back to 232, yet faceX turns from -13 to 13 and the frame keeps alternating.
TEST_F(RulesPlayer, PushingAgainstAWallTurnsAndAnimatesInPlace) {
    player.x = 232;
    player.faceX = -13;
    hold(KEY_RIGHT);
    const int32_t frames[] = {1, 0, 1, 0};
    for (int32_t frame : frames) {
        updatePlayer();
        EXPECT_EQ(player.x, 232);
        EXPECT_EQ(player.faceX, 13);
        EXPECT_EQ(player.faceY, 0);
        EXPECT_EQ(player.frame, frame);
    }
}

TEST_F(RulesPlayer, FireAfterResetFliesRightFromTheCentre) {
    pressFire();
    updatePlayer();
    EXPECT_EQ(shots[0].active, 1);
    EXPECT_EQ(shots[0].kind, 1);
    // The 8 wide shot is centred in the 24 wide player: 116 + (24 - 8) / 2 = 124.
    EXPECT_EQ(shots[0].x, 124);
    EXPECT_EQ(shots[0].y, 124);
    EXPECT_EQ(shots[0].dx, 14);
    EXPECT_EQ(shots[0].dy, 0);
    EXPECT_EQ(shots[0].frame, 0);
    EXPECT_EQ(shotTop, 0);
    EXPECT_EQ(player.frame, 2);
    EXPECT_EQ(keys[KEY_FIRE].pressed, 0);
    ASSERT_EQ(headlessCueCount, 1);
    EXPECT_EQ(headlessCues[0], CUE_SHOT);
    // updatePlayer only launches the shot; this call gives it its first move, 124 + 14 = 138.
    updateShots();
    EXPECT_EQ(shots[0].x, 138);
    EXPECT_EQ(shots[0].y, 124);
    EXPECT_EQ(shots[0].active, 1);
}

// Only the sign of the facing counts: -13 becomes a shot speed of -14, and 0 stays 0. A diagonal
// shot therefore moves 14 on both axes.
TEST_F(RulesPlayer, ShotDirectionFollowsTheLastStepOnBothAxes) {
    hold(KEY_LEFT);
    hold(KEY_UP);
    updatePlayer();
    pressFire();
    updatePlayer();  // still up-left
    release(KEY_UP);
    pressFire();
    updatePlayer();  // now only left: faceY is 0 again
    ASSERT_EQ(activeShots(), 2);
    EXPECT_EQ(shots[0].dx, -14);
    EXPECT_EQ(shots[0].dy, -14);
    EXPECT_EQ(shots[1].dx, -14);
    EXPECT_EQ(shots[1].dy, 0);
    // The player steps before the launch. In the third frame x goes from 90 to 77, and the shot
    // starts at 77 + 8 = 85.
    EXPECT_EQ(shots[1].x, player.x + 8);
    EXPECT_EQ(shots[1].y, player.y + 8);
}

TEST_F(RulesPlayer, FireWithFourShotsInFlightUsesThePressAndPlaysNothing) {
    for (int32_t i = 0; i < 4; i++) {
        pressFire();
        updatePlayer();
    }
    ASSERT_EQ(activeShots(), 4);
    EXPECT_EQ(shotTop, 3);
    // Drops the cues of the four launches, so the count below belongs to the fifth press alone.
    headlessClearRecord();
    Actor before[SHOT_CAPACITY];
    std::memcpy(before, shots, sizeof shots);
    // Clears the firing picture left by the earlier launches; the 2 expected below must then come
    // from the refused press.
    player.frame = 0;
    pressFire();
    updatePlayer();
    EXPECT_EQ(0, std::memcmp(before, shots, sizeof shots));
    EXPECT_EQ(headlessCueCount, 0);
    EXPECT_EQ(keys[KEY_FIRE].pressed, 0);
    EXPECT_EQ(player.frame, 2);
}

TEST_F(RulesPlayer, OnePressFiresOnceAndAFreedSlotIsReused) {
    hold(KEY_FIRE);  // held across frames: one latch only
    updatePlayer();
    updatePlayer();
    updatePlayer();
    EXPECT_EQ(activeShots(), 1);
    release(KEY_FIRE);
    shots[0].active = 0;
    pressFire();  // pressed and released between frames still counts once
    updatePlayer();
    EXPECT_EQ(shots[0].active, 1);
    EXPECT_EQ(activeShots(), 1);
}

// The first step after firing shows frame 0, not the 1 that follows a standing start, because the
// step turns picture 2 into 0 before the two walking pictures alternate.
TEST_F(RulesPlayer, FiringPictureStaysUntilADirectionIsHeld) {
    pressFire();
    updatePlayer();
    EXPECT_EQ(player.frame, 2);
    updatePlayer();
    EXPECT_EQ(player.frame, 2);
    hold(KEY_DOWN);
    const int32_t frames[] = {0, 1, 0};
    for (int32_t frame : frames) {
        updatePlayer();
        EXPECT_EQ(player.frame, frame);
    }
}

// updatePlayer clears the pressed latch of every slot, including those it has no use for, so a
// press not used in this frame is lost to the next.
TEST_F(RulesPlayer, EveryFrameEndsAllLatchesButKeepsHeld) {
    for (int32_t slot = 0; slot < KEY_SLOT_COUNT; slot++) {
        keys[slot].held = 1;
        keys[slot].pressed = 1;
    }
    updatePlayer();
    for (int32_t slot = 0; slot < KEY_SLOT_COUNT; slot++) {
        EXPECT_EQ(keys[slot].pressed, 0) << slot;
        EXPECT_EQ(keys[slot].held, 1) << slot;
    }
}

TEST_F(RulesPlayer, ShieldCountsDownToZeroAndStays) {
    // The counter starts at 22 and drops after each update, so 22 updates bring it to 0; the two
    // further calls must not take it below.
    for (int32_t expected = 21; expected >= 0; expected--) {
        updatePlayer();
        ASSERT_EQ(player.counter, expected);
    }
    updatePlayer();
    updatePlayer();
    EXPECT_EQ(player.counter, 0);
}

TEST_F(RulesPlayer, ShotLaunchedAtTheWallIsGoneInItsFirstStep) {
    player.x = 232;
    pressFire();
    updatePlayer();
    ASSERT_EQ(shots[0].active, 1);
    EXPECT_EQ(shots[0].x, 240);
    updateShots();  // 254 + 8 > 256
    EXPECT_EQ(shots[0].active, 0);
    // The one cue is from the launch; a shot that leaves the arena adds none.
    ASSERT_EQ(headlessCueCount, 1);
    EXPECT_EQ(headlessCues[0], CUE_SHOT);
}

// A shot goes only when it would pass the wall. 234 + 14 = 248 puts its far edge exactly at 256,
// which still counts as inside; the next step to 262 ends it.
TEST_F(RulesPlayer, ShotFlushWithAWallStaysOneMoreFrame) {
    shots[0] = Actor{1, 1, 234, 100, 14, 0, 0, 0, 0, 0, 0};
    shots[1] = Actor{1, 1, 14, 100, -14, 0, 0, 0, 0, 0, 0};
    shots[2] = Actor{1, 1, 100, 234, 0, 14, 0, 0, 0, 0, 0};
    shotTop = 2;
    updateShots();
    EXPECT_EQ(shots[0].x, 248);
    EXPECT_EQ(shots[1].x, 0);
    EXPECT_EQ(shots[2].y, 248);
    EXPECT_EQ(activeShots(), 3);
    updateShots();
    EXPECT_EQ(activeShots(), 0);
}

// The order of the draws is part of the rules: another order would give the same seed different
// pictures. Slots 3, 1 and 0 take one draw each, in that order, and the empty slot 2 takes none.
TEST_F(RulesPlayer, EachLiveShotDrawsItsPictureFromTheTopSlotDown) {
    shots[0] = Actor{1, 1, 50, 50, 14, 0, 0, 0, 0, 0, 0};
    shots[1] = Actor{1, 1, 60, 60, 0, 14, 0, 0, 0, 0, 0};
    shots[3] = Actor{1, 1, 247, 60, 14, 14, 0, 0, 0, 0, 0};  // leaves this frame, still draws
    shotTop = 3;
    seedRandom(777);
    uint32_t model = 777;
    int32_t draws[3];
    // Works out the three expected pictures ahead of the call with a copy of the generator step,
    // leaving the real state at the seed.
    for (int32_t& d : draws) {
        model = model * 214013u + 2531011u;
        d = static_cast<int32_t>((model >> 16) & 0x7FFFu) % 3;
    }
    updateShots();
    // Equal states mean that exactly three draws were made, one for each live shot.
    EXPECT_EQ(randomState, model);
    EXPECT_EQ(shots[3].frame, draws[0]);
    EXPECT_EQ(shots[1].frame, draws[1]);
    EXPECT_EQ(shots[0].frame, draws[2]);
    EXPECT_EQ(shots[3].active, 0);
    EXPECT_EQ(shots[2].active, 0);
}

}  // namespace
