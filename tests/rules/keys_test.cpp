// Key slots: latches, repeats, shared slots and the key map.
#include <gtest/gtest.h>

#include <vector>

#include "game/game.h"
#include "input/keys.h"
#include "platform/headless/headless.h"

namespace {

constexpr int32_t CLEAR_LATCHES = -1;  // a step that stands for the game's clearPressed

struct Event {
    int32_t key;
    int32_t down;
};

// A run of key events, starting from cleared slots, and the state it should leave. Both lists are
// complete: a slot missing from one must read 0.
struct KeyCase {
    const char* name;
    std::vector<Event> events;
    std::vector<int32_t> held;     // slots held afterwards; all others 0
    std::vector<int32_t> pressed;  // slots latched afterwards; all others 0
};

// Fixture that clears the rules and the headless platform; the key slots under test are globals
// shared by all tests.
class RulesKeys : public ::testing::Test {
protected:
    void SetUp() override {
        resetRules();
        headlessReset();
    }
};

TEST_F(RulesKeys, KeyMapLatchesAndSharedSlots) {
    // Z, Enter and Space all write the fire slot, which has a single held flag. A latch is set
    // only when a slot goes from up to held, so Enter pressed while Z is down latches nothing, and
    // letting go of either key reads as fire released. Space also writes the start slot, which
    // latches on its own even when fire is already held.
    const KeyCase cases[] = {
        {"repeats latch once",
         {{INPUT_KEY_Z, 1}, {CLEAR_LATCHES, 0}, {INPUT_KEY_Z, 1}, {INPUT_KEY_Z, 1}},
         {KEY_FIRE},
         {}},
        {"press survives release", {{INPUT_KEY_Z, 1}, {INPUT_KEY_Z, 0}}, {}, {KEY_FIRE}},
        {"Enter while Z held",
         {{INPUT_KEY_Z, 1}, {CLEAR_LATCHES, 0}, {INPUT_KEY_ENTER, 1}},
         {KEY_FIRE},
         {}},
        {"release of either shared key",
         {{INPUT_KEY_Z, 1}, {INPUT_KEY_ENTER, 1}, {CLEAR_LATCHES, 0}, {INPUT_KEY_ENTER, 0}},
         {},
         {}},
        {"Space is start and fire",
         {{INPUT_KEY_SPACE, 1}},
         {KEY_START, KEY_FIRE},
         {KEY_START, KEY_FIRE}},
        {"Space up", {{INPUT_KEY_SPACE, 1}, {INPUT_KEY_SPACE, 0}}, {}, {KEY_START, KEY_FIRE}},
        {"Space while Z held",
         {{INPUT_KEY_Z, 1}, {CLEAR_LATCHES, 0}, {INPUT_KEY_SPACE, 1}},
         {KEY_START, KEY_FIRE},
         {KEY_START}},
        {"arrows",
         {{INPUT_KEY_LEFT, 1}, {INPUT_KEY_RIGHT, 1}, {INPUT_KEY_UP, 1}, {INPUT_KEY_DOWN, 1}},
         {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN},
         {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN}},
        {"clear keeps held",
         {{INPUT_KEY_LEFT, 1}, {INPUT_KEY_ENTER, 1}, {CLEAR_LATCHES, 0}},
         {KEY_LEFT, KEY_FIRE},
         {}},
        {"relatch after release",
         {{INPUT_KEY_UP, 1}, {CLEAR_LATCHES, 0}, {INPUT_KEY_UP, 0}, {INPUT_KEY_UP, 1}},
         {KEY_UP},
         {KEY_UP}},
        {"Escape and other keys touch nothing",
         {{INPUT_KEY_ESCAPE, 1}, {INPUT_KEY_OTHER, 1}, {INPUT_KEY_ESCAPE, 0}, {INPUT_KEY_OTHER, 0}},
         {},
         {}},
        {"up without down", {{INPUT_KEY_DOWN, 0}}, {}, {}},
    };
    for (const KeyCase& c : cases) {
        clearKeys();
        for (const Event& e : c.events) {
            // The marker travels in the key field, so it has to be picked out before the key map
            // sees it. Its down value is ignored.
            if (e.key == CLEAR_LATCHES) {
                clearPressed();
            } else {
                applyKeyMap(e.key, e.down);
            }
        }
        SCOPED_TRACE(c.name);
        // Walks all slots, not just the listed ones, so a key that also writes a wrong slot is
        // caught.
        for (int32_t slot = 0; slot < KEY_SLOT_COUNT; slot++) {
            bool held = false, pressed = false;
            for (int32_t s : c.held) held = held || s == slot;
            for (int32_t s : c.pressed) pressed = pressed || s == slot;
            EXPECT_EQ(keys[slot].held, held ? 1 : 0) << "held, slot " << slot;
            EXPECT_EQ(keys[slot].pressed, pressed ? 1 : 0) << "pressed, slot " << slot;
        }
    }
}

TEST_F(RulesKeys, SetKeyFollowsTheSlotTable) {
    setKey(KEY_DOWN, 7);  // any non-zero flag is a key-down
    EXPECT_EQ(keys[KEY_DOWN].held, 1);
    EXPECT_EQ(keys[KEY_DOWN].pressed, 1);
    // Drops the latch by hand while the slot stays held, so the next key-down is a repeat and must
    // not latch again.
    keys[KEY_DOWN].pressed = 0;
    setKey(KEY_DOWN, 1);
    EXPECT_EQ(keys[KEY_DOWN].pressed, 0);
    setKey(KEY_DOWN, 0);
    EXPECT_EQ(keys[KEY_DOWN].held, 0);
    EXPECT_EQ(keys[KEY_DOWN].pressed, 0);
    // Sets both flags in every slot first, so that clearKeys has something to clear everywhere.
    for (KeySlot& key : keys) key = KeySlot{1, 1};
    clearKeys();
    for (const KeySlot& key : keys) {
        EXPECT_EQ(key.held, 0);
        EXPECT_EQ(key.pressed, 0);
    }
}

// A slot number outside 0..7 is refused: nothing is written, inside the slots or past them (the
// sanitizer build reports a write past the array).
TEST_F(RulesKeys, SetKeyRefusesSlotsOutsideTheTable) {
    // The nearest wrong numbers on either side of the table, and both ends of the 32-bit range.
    const int32_t outside[] = {KEY_SLOT_COUNT, KEY_SLOT_COUNT + 1, -1, INT32_MAX, INT32_MIN};
    for (int32_t slot : outside) {
        // Press and release are both tried, since each would write to the slot if the number were
        // accepted.
        setKey(slot, 1);
        setKey(slot, 0);
    }
    for (const KeySlot& key : keys) {
        EXPECT_EQ(key.held, 0);
        EXPECT_EQ(key.pressed, 0);
    }
}

}  // namespace
