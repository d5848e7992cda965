// The controller map: buttons to slot writes, the stick's dead zone and hysteresis, diagonals,
// releases and the Back-with-Start close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "input/keys.h"
#include "input/pad.h"

namespace {

constexpr int32_t CLEAR_LATCHES = -1;  // a step that stands for the game's clearPressed

// One input of a script; the value of key decides which route feed sends it by.
struct Step {
    int32_t key;  // a pad button, a keyboard key, or CLEAR_LATCHES
    int32_t down;
};

// A script run from cleared slots and a cleared pad, with the complete lists of slots it should
// leave held and latched.
struct SlotCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<int32_t> held;     // slots held afterwards; all others 0
    std::vector<int32_t> pressed;  // slots latched afterwards; all others 0
};

// The pad's own memory of what is held, shared by feed and the tests. It is separate from the key
// slots, so both need clearing before a fresh script.
PadState pad;

// Feeds a step the way the platform does: a pad button through the pad's state, each change
// through the key map; a keyboard key straight to the key map.
void feed(const Step& step) {
    // Must come first: the marker is -1, which is also below PAD_KEY_FIRST and would otherwise go
    // to the key map as a keyboard key.
    if (step.key == CLEAR_LATCHES) {
        clearPressed();
        return;
    }
    PadChange changes[PAD_CHANGES_MAX];
    if (step.key < PAD_KEY_FIRST) {
        applyKeyMap(step.key, step.down);
        return;
    }
    // Only the first count entries of changes are filled in; a call that changes nothing returns
    // 0.
    int32_t count = padButton(&pad, step.key, step.down, changes);
    for (int32_t i = 0; i < count; i++) applyKeyMap(changes[i].inputKey, changes[i].down);
}

// Checks every slot against both lists, so a slot named in neither must read 0.
void expectSlots(const std::vector<int32_t>& held, const std::vector<int32_t>& pressed) {
    for (int32_t slot = 0; slot < KEY_SLOT_COUNT; slot++) {
        bool isHeld = false, isPressed = false;
        for (int32_t s : held) isHeld = isHeld || s == slot;
        for (int32_t s : pressed) isPressed = isPressed || s == slot;
        EXPECT_EQ(keys[slot].held, isHeld ? 1 : 0) << "held, slot " << slot;
        EXPECT_EQ(keys[slot].pressed, isPressed ? 1 : 0) << "pressed, slot " << slot;
    }
}

// Fixture that clears the rules and the pad, so no button or stick direction carries over from an
// earlier test.
class InputPad : public ::testing::Test {
protected:
    void SetUp() override {
        resetRules();
        clearPad(&pad);
    }
};

TEST_F(InputPad, ButtonsWriteTheSlotsOfTheirKeys) {
    // Pad buttons and keyboard keys write the same slots, each with one held flag. A pressed while
    // Z is down therefore does not latch, and letting go of A clears fire even though Enter is
    // still down. A release leaves the latch alone, as B and the d-pad's up show.
    const SlotCase cases[] = {
        {"A fires", {{INPUT_KEY_PAD_A, 1}}, {KEY_FIRE}, {KEY_FIRE}},
        {"B fires", {{INPUT_KEY_PAD_B, 1}, {INPUT_KEY_PAD_B, 0}}, {}, {KEY_FIRE}},
        {"X fires", {{INPUT_KEY_PAD_X, 1}}, {KEY_FIRE}, {KEY_FIRE}},
        {"Start is start and fire",
         {{INPUT_KEY_PAD_START, 1}},
         {KEY_START, KEY_FIRE},
         {KEY_START, KEY_FIRE}},
        {"Back touches nothing", {{INPUT_KEY_PAD_BACK, 1}, {INPUT_KEY_PAD_BACK, 0}}, {}, {}},
        {"d-pad",
         {{INPUT_KEY_PAD_LEFT, 1},
          {INPUT_KEY_PAD_UP, 1},
          {INPUT_KEY_PAD_DOWN, 1},
          {INPUT_KEY_PAD_RIGHT, 1},
          {INPUT_KEY_PAD_UP, 0}},
         {KEY_LEFT, KEY_RIGHT, KEY_DOWN},
         {KEY_LEFT, KEY_UP, KEY_RIGHT, KEY_DOWN}},
        {"A then B: one latch",
         {{INPUT_KEY_PAD_A, 1}, {CLEAR_LATCHES, 0}, {INPUT_KEY_PAD_B, 1}},
         {KEY_FIRE},
         {}},
        {"Z held, A does not latch",
         {{INPUT_KEY_Z, 1}, {CLEAR_LATCHES, 0}, {INPUT_KEY_PAD_A, 1}},
         {KEY_FIRE},
         {}},
        {"A up clears fire though Enter is down",
         {{INPUT_KEY_ENTER, 1}, {INPUT_KEY_PAD_A, 1}, {CLEAR_LATCHES, 0}, {INPUT_KEY_PAD_A, 0}},
         {},
         {}},
        {"Start while Z held latches start only",
         {{INPUT_KEY_Z, 1}, {CLEAR_LATCHES, 0}, {INPUT_KEY_PAD_START, 1}},
         {KEY_START, KEY_FIRE},
         {KEY_START}},
        {"a second press of a held button is no repeat latch",
         {{INPUT_KEY_PAD_X, 1}, {CLEAR_LATCHES, 0}, {INPUT_KEY_PAD_X, 1}},
         {KEY_FIRE},
         {}},
        {"d-pad and arrow share a slot",
         {{INPUT_KEY_RIGHT, 1}, {INPUT_KEY_PAD_RIGHT, 1}, {INPUT_KEY_PAD_RIGHT, 0}},
         {},
         {KEY_RIGHT}},
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearKeys();
        clearPad(&pad);
        for (const Step& step : c.steps) feed(step);
        expectSlots(c.held, c.pressed);
    }
}

// Every controller key, in every position of a busy sequence, leaves the slots as the keyboard
// key it stands for does.
TEST_F(InputPad, EachPadKeyActsAsItsKeyboardKey) {
    // Z and Enter write the fire slot, Space writes start and fire, and the left arrow writes a
    // direction, so the pad key meets both shared and separate slots.
    const int32_t others[] = {INPUT_KEY_Z, INPUT_KEY_SPACE, INPUT_KEY_LEFT, INPUT_KEY_ENTER};
    // Runs over the buttons and the stick directions, which follow them in the numbering.
    for (int32_t key = PAD_KEY_FIRST; key < INPUT_KEY_COUNT; key++) {
        for (int32_t other : others) {
            SCOPED_TRACE(::testing::Message() << "pad key " << key << ", other key " << other);
            // The key goes down before, during and after the other key is held, with the latches
            // cleared twice in between. The final press follows a clear, so a latch left at the
            // end comes from that press.
            const Step script[] = {{key, 1},           {other, 1}, {CLEAR_LATCHES, 0}, {key, 0},
                                   {key, 1},           {other, 0}, {key, 0},           {other, 1},
                                   {CLEAR_LATCHES, 0}, {key, 1}};
            KeySlot byKeyboard[KEY_SLOT_COUNT];
            clearKeys();
            for (const Step& step : script) {
                if (step.key == CLEAR_LATCHES) {
                    clearPressed();
                } else {
                    // The first pass plays the script with the keyboard key in place of the pad
                    // key; its final slots are the standard the second pass is held to.
                    applyKeyMap(step.key == key ? keyboardKeyOf(key) : step.key, step.down);
                }
            }
            for (int32_t i = 0; i < KEY_SLOT_COUNT; i++) byKeyboard[i] = keys[i];
            clearKeys();
            clearPad(&pad);
            for (const Step& step : script) {
                // padButton gives no change for a stick direction, so feed would drop the step
                // without a trace.
                if (step.key == key && key >= INPUT_KEY_STICK_LEFT) {
                    applyKeyMap(key, step.down);  // stick keys come from padStick, not buttons
                } else {
                    feed(step);
                }
            }
            for (int32_t i = 0; i < KEY_SLOT_COUNT; i++) {
                EXPECT_EQ(keys[i].held, byKeyboard[i].held) << "slot " << i;
                EXPECT_EQ(keys[i].pressed, byKeyboard[i].pressed) << "slot " << i;
            }
        }
    }
}

// One stick reading and the key changes expected from it; an empty list means that nothing may
// change.
struct StickMove {
    int32_t axis;
    int32_t position;
    std::vector<PadChange> changes;  // what this move gives, in order
};

// Moves made one after the other on the same pad, since what a position means depends on the
// directions already held.
struct StickCase {
    const char* name;
    std::vector<StickMove> moves;
};

// "key:down key:up ...", so a mismatch shows both lists.
std::string describe(const PadChange* changes, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; i++) {
        text += std::to_string(changes[i].inputKey) + (changes[i].down ? ":down " : ":up ");
    }
    return text;
}

TEST_F(InputPad, StickDeadZoneHysteresisAndDiagonals) {
    const int32_t X = PAD_AXIS_X, Y = PAD_AXIS_Y;
    const PadChange leftDown{INPUT_KEY_STICK_LEFT, 1}, leftUp{INPUT_KEY_STICK_LEFT, 0};
    const PadChange rightDown{INPUT_KEY_STICK_RIGHT, 1}, rightUp{INPUT_KEY_STICK_RIGHT, 0};
    const PadChange upDown{INPUT_KEY_STICK_UP, 1}, upUp{INPUT_KEY_STICK_UP, 0};
    const PadChange downDown{INPUT_KEY_STICK_DOWN, 1}, downUp{INPUT_KEY_STICK_DOWN, 0};
    // A direction goes down at STICK_PRESS and comes up only below STICK_RELEASE, the same on both
    // sides of zero; between the two it keeps its state. On a swing the old direction is released
    // before the opposite one is pressed. Going from STICK_PRESS to -STICK_RELEASE gives only the
    // release, as that is not far enough to press the other side.
    const StickCase cases[] = {
        {"resting and wobbling inside the dead zone",
         {{X, 0, {}}, {X, STICK_PRESS - 1, {}}, {Y, -(STICK_PRESS - 1), {}}, {X, -300, {}}}},
        {"press at the edge, hold above the release point, release under it",
         {{X, STICK_PRESS, {rightDown}},
          {X, STICK_PRESS - 1, {}},
          {X, STICK_RELEASE, {}},
          {X, STICK_PRESS + 500, {}},
          {X, STICK_RELEASE - 1, {rightUp}},
          {X, STICK_PRESS - 1, {}}}},
        {"the same on the negative side",
         {{Y, -STICK_PRESS, {upDown}}, {Y, -STICK_RELEASE, {}}, {Y, -(STICK_RELEASE - 1), {upUp}}}},
        {"a stick resting on the edge does not chatter",
         {{X, STICK_PRESS + 40, {rightDown}},
          {X, STICK_PRESS - 40, {}},
          {X, STICK_PRESS + 40, {}},
          {X, STICK_PRESS - 40, {}}}},
        {"swung from side to side: up, then down",
         {{X, -32768, {leftDown}},
          {X, 32767, {leftUp, rightDown}},
          {X, -32768, {rightUp, leftDown}}}},
        {"swung past the other side's hysteresis band",
         {{X, STICK_PRESS, {rightDown}}, {X, -STICK_RELEASE, {rightUp}}}},
        {"diagonals are both axes",
         {{X, 23170, {rightDown}},
          {Y, -23170, {upDown}},
          {Y, 23170, {upUp, downDown}},
          {X, -23170, {rightUp, leftDown}},
          {X, 0, {leftUp}},
          {Y, 0, {downUp}}}},
        {"near an axis the other direction stays up",
         {{X, 30000, {rightDown}}, {Y, 9000, {}}, {Y, -12000, {}}}},
    };
    for (const StickCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared once per case and not per move, because the moves build on each other.
        clearPad(&pad);
        int32_t step = 0;
        for (const StickMove& move : c.moves) {
            PadChange out[PAD_CHANGES_MAX];
            int32_t count = padStick(&pad, move.axis, move.position, out);
            // Comparing the lists as text checks number, order and direction of the changes at
            // once, and a failure prints both in full.
            EXPECT_EQ(describe(out, static_cast<size_t>(count)),
                      describe(move.changes.data(), move.changes.size()))
                << "move " << step << " to " << move.position;
            step++;
        }
    }
}

TEST_F(InputPad, ReleaseLetsGoOfEverythingHeld) {
    PadChange out[PAD_CHANGES_MAX];
    padButton(&pad, INPUT_KEY_PAD_A, 1, out);
    padButton(&pad, INPUT_KEY_PAD_RIGHT, 1, out);
    padStick(&pad, PAD_AXIS_X, -20000, out);
    padStick(&pad, PAD_AXIS_Y, 20000, out);
    // Two buttons and one direction on each axis are held, so four releases are due, buttons first
    // and then the stick.
    ASSERT_EQ(releasePad(&pad, out), 4);
    const int32_t order[] = {INPUT_KEY_PAD_A, INPUT_KEY_PAD_RIGHT, INPUT_KEY_STICK_LEFT,
                             INPUT_KEY_STICK_DOWN};
    for (int32_t i = 0; i < 4; i++) {
        EXPECT_EQ(out[i].inputKey, order[i]);
        EXPECT_EQ(out[i].down, 0);
    }
    // The first call also cleared the pad's memory, so a second one finds nothing to let go of.
    EXPECT_EQ(releasePad(&pad, out), 0);
    // After a release the stick is at rest again: the same position presses anew.
    EXPECT_EQ(padStick(&pad, PAD_AXIS_X, -20000, out), 1);
    EXPECT_EQ(padButton(&pad, INPUT_KEY_PAD_A, 0, out), 0);  // a late button-up changes nothing
    // A keyboard key and a stick direction are not buttons, and padButton answers both with no
    // change.
    EXPECT_EQ(padButton(&pad, INPUT_KEY_ESCAPE, 1, out), 0);
    EXPECT_EQ(padButton(&pad, INPUT_KEY_STICK_UP, 1, out), 0);
}

// Closing takes a press of Back while the pad remembers Start as held. Back alone, Back going up,
// another button going down, or Back after Start was let go must not close.
TEST_F(InputPad, BackClosesOnlyWithStartHeld) {
    PadChange out[PAD_CHANGES_MAX];
    EXPECT_FALSE(padCloses(&pad, INPUT_KEY_PAD_BACK, 1));
    padButton(&pad, INPUT_KEY_PAD_START, 1, out);
    EXPECT_FALSE(padCloses(&pad, INPUT_KEY_PAD_BACK, 0));
    EXPECT_FALSE(padCloses(&pad, INPUT_KEY_PAD_A, 1));
    EXPECT_TRUE(padCloses(&pad, INPUT_KEY_PAD_BACK, 1));
    padButton(&pad, INPUT_KEY_PAD_START, 0, out);
    EXPECT_FALSE(padCloses(&pad, INPUT_KEY_PAD_BACK, 1));
}

}  // namespace

// The mapping file's caps: 1 MB and 10,000 lines, a last line without its end counted too.
TEST(RulesPad, TheControllerFileIsTakenOnlyWithinItsCaps) {
    // A null problem means that the file is accepted. Each limit is tried exactly at its value and
    // one past it; the cut case has 10000 line ends plus one letter, which makes 10001 lines.
    const struct {
        const char* name;
        std::string bytes;
        const char* problem;
    } cases[] = {
        {"empty", "", nullptr},
        {"10000 lines", std::string(10000, '\n'), nullptr},
        {"10001 lines", std::string(10001, '\n'), "more than 10000 lines"},
        {"10000 lines and a cut one", std::string(10000, '\n') + "x", "more than 10000 lines"},
        {"1 MB in one line", std::string(CONTROLLER_FILE_MAX_BYTES, 'x'), nullptr},
        {"1 MB and a byte", std::string(CONTROLLER_FILE_MAX_BYTES + 1, 'x'), "larger than 1 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char* problem = controllerFileProblem(c.bytes.data(), c.bytes.size());
        // EXPECT_STREQ takes two null pointers as equal and otherwise compares the text, so
        // accepted and refused files share one check.
        EXPECT_STREQ(problem, c.problem);
    }
}
