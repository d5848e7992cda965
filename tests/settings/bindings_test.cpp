// Key bindings: every default key makes its keyboard key's writes, diagonals, and the setup.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/game.h"
#include "input/bindings.h"
#include "input/keys.h"
#include "platform/headless/headless.h"

namespace {

// A bound key, as the window feeds it: the writes of the action's input keys.
void pressBound(const char* name, int32_t down) {
    int32_t action = boundAction(&bindings, name);
    int32_t inputKeys[2];
    int32_t count = actionInputKeys(action, inputKeys);
    for (int32_t i = 0; i < count; i++) applyKeyMap(inputKeys[i], down);
}

std::vector<uint8_t> slotBytes() {
    std::vector<uint8_t> bytes;
    for (const KeySlot& slot : keys) {
        bytes.push_back(slot.held);
        bytes.push_back(slot.pressed);
    }
    return bytes;
}

class Bindings_ : public ::testing::Test {
protected:
    void SetUp() override {
        resetRules();
        headlessReset();
        defaultBindings(&bindings);
        cancelKeySetup();
    }
};

TEST_F(Bindings_, EveryDefaultKeyWritesItsKeyboardKeysSlots) {
    struct Case {
        const char* name;
        std::vector<int32_t> keyboardKeys;  // what the original keyboard presses for it
    };
    const Case cases[] = {
        {"Up", {INPUT_KEY_UP}},
        {"W", {INPUT_KEY_UP}},
        {"Keypad 8", {INPUT_KEY_UP}},
        {"Down", {INPUT_KEY_DOWN}},
        {"S", {INPUT_KEY_DOWN}},
        {"Keypad 2", {INPUT_KEY_DOWN}},
        {"Left", {INPUT_KEY_LEFT}},
        {"a", {INPUT_KEY_LEFT}},
        {"Keypad 4", {INPUT_KEY_LEFT}},
        {"Right", {INPUT_KEY_RIGHT}},
        {"D", {INPUT_KEY_RIGHT}},
        {"Keypad 6", {INPUT_KEY_RIGHT}},
        {"Z", {INPUT_KEY_Z}},
        {"Return", {INPUT_KEY_ENTER}},
        {"Keypad 0", {INPUT_KEY_Z}},
        {"Keypad Enter", {INPUT_KEY_ENTER}},
        {"Space", {INPUT_KEY_SPACE}},
        {"Keypad 7", {INPUT_KEY_UP, INPUT_KEY_LEFT}},
        {"Keypad 9", {INPUT_KEY_UP, INPUT_KEY_RIGHT}},
        {"Keypad 1", {INPUT_KEY_DOWN, INPUT_KEY_LEFT}},
        {"Keypad 3", {INPUT_KEY_DOWN, INPUT_KEY_RIGHT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Down, a repeat, a clear of the latches, up: the slots agree after every step.
        const int32_t steps[] = {1, 1, -1, 0};
        std::vector<std::vector<uint8_t>> expected;
        clearKeys();
        for (int32_t step : steps) {
            if (step < 0) {
                clearPressed();
            } else {
                for (int32_t key : c.keyboardKeys) applyKeyMap(key, step);
            }
            expected.push_back(slotBytes());
        }
        clearKeys();
        for (size_t i = 0; i < 4; i++) {
            if (steps[i] < 0) {
                clearPressed();
            } else {
                pressBound(c.name, steps[i]);
            }
            EXPECT_EQ(slotBytes(), expected[i]) << "step " << i;
        }
    }
    // Nothing else is bound, and the window's own keys never are.
    for (const char* name :
         {"Escape", "P", "M", "F11", "-", "=", "F2", "F3", "F4", "F5", "Backspace", "X", "K"}) {
        EXPECT_EQ(boundAction(&bindings, name), -1) << name;
    }
}

TEST_F(Bindings_, ADiagonalPressesAndReleasesBothDirections) {
    pressBound("Keypad 9", 1);
    EXPECT_EQ(keys[KEY_UP].held, 1);
    EXPECT_EQ(keys[KEY_RIGHT].held, 1);
    EXPECT_EQ(keys[KEY_LEFT].held + keys[KEY_DOWN].held + keys[KEY_FIRE].held, 0);
    pressBound("Keypad 9", 0);
    EXPECT_EQ(keys[KEY_UP].held, 0);
    EXPECT_EQ(keys[KEY_RIGHT].held, 0);
    // Held beside an arrow of its own, the diagonal's release lets go of the shared slot too,
    // as two keys of one slot always have.
    applyKeyMap(INPUT_KEY_UP, 1);
    pressBound("Keypad 7", 1);
    pressBound("Keypad 7", 0);
    EXPECT_EQ(keys[KEY_UP].held, 0);
    EXPECT_EQ(keys[KEY_LEFT].held, 0);
}

TEST_F(Bindings_, KeySetupBindsKeepsClearsAndRefuses) {
    int32_t other = -1;
    startKeySetup();
    ASSERT_EQ(keySetupAction(), ACTION_UP);
    // Up: a window key and a key of another action are refused; the turn stays.
    for (const char* windowKey : {"P", "F3", "f4", "F5"}) {
        EXPECT_EQ(keySetupPress(windowKey, &other), SETUP_RESERVED) << windowKey;
    }
    EXPECT_EQ(keySetupPress("s", &other), SETUP_TAKEN);
    EXPECT_EQ(other, ACTION_DOWN);
    EXPECT_EQ(keySetupAction(), ACTION_UP);
    EXPECT_EQ(keySetupPress("I", &other), SETUP_BOUND);
    // Down: cleared, then Escape gives back what it had.
    EXPECT_EQ(keySetupPress("", &other), SETUP_CLEARED);
    EXPECT_EQ(bindings.actions[ACTION_DOWN].count, 0);
    EXPECT_EQ(keySetupPress(nullptr, &other), SETUP_KEPT);
    EXPECT_EQ(bindings.actions[ACTION_DOWN].count, 3);
    // Left: cleared, then one key alone.
    keySetupPress("", &other);
    EXPECT_EQ(keySetupPress("J", &other), SETUP_BOUND);
    // Right: a key of its own moves first.
    EXPECT_EQ(keySetupPress("D", &other), SETUP_BOUND);
    // Fire: a fifth key drops the oldest.
    EXPECT_EQ(keySetupPress("X", &other), SETUP_BOUND);
    EXPECT_EQ(keySetupAction(), ACTION_START);
    EXPECT_EQ(keySetupPress(nullptr, &other), SETUP_KEPT);
    EXPECT_FALSE(keySetupRunning());

    char text[160];
    const char* expected[SETUP_ACTION_COUNT] = {
        "I, Up, W, Keypad 8", "Down, S, Keypad 2",      "J",
        "D, Right, Keypad 6", "X, Z, Return, Keypad 0", "Space",
    };
    for (int32_t action = 0; action < SETUP_ACTION_COUNT; action++) {
        formatActionKeys(&bindings.actions[action], text, sizeof text);
        EXPECT_STREQ(text, expected[action]) << actionName(action);
    }
    EXPECT_EQ(boundAction(&bindings, "A"), -1);
    EXPECT_EQ(boundAction(&bindings, "i"), ACTION_UP);

    // Cut short in the middle of a turn: that action keeps what it had.
    startKeySetup();
    keySetupPress("", &other);
    cancelKeySetup();
    EXPECT_EQ(bindings.actions[ACTION_UP].count, 4);
    EXPECT_FALSE(keySetupRunning());
}

// Keys the setup never takes: names the settings file could not read back (a comma is its
// separator), modifiers (the Alt of Alt+F4) and the lock keys, which it waits past in silence.
TEST_F(Bindings_, KeySetupTakesNoKeyTheFileCannotHoldNorAModifier) {
    struct Case {
        const char* name;
        int32_t step;
    };
    const Case cases[] = {
        {",", SETUP_UNSAVABLE},        {"Keypad ,", SETUP_UNSAVABLE},
        {" X", SETUP_UNSAVABLE},       {"X ", SETUP_UNSAVABLE},
        {"\tX", SETUP_UNSAVABLE},      {"A\nB", SETUP_UNSAVABLE},
        {"Left Alt", SETUP_WAITING},   {"Right Alt", SETUP_WAITING},
        {"left ctrl", SETUP_WAITING},  {"Right Shift", SETUP_WAITING},
        {"Left GUI", SETUP_WAITING},   {"ModeSwitch", SETUP_WAITING},
        {"Numlock", SETUP_WAITING},    {"CapsLock", SETUP_WAITING},
        {"ScrollLock", SETUP_WAITING}, {"0123456789012345678901234567890123", SETUP_UNSAVABLE},
    };
    const Bindings before = bindings;
    int32_t other = -1;
    startKeySetup();
    for (const Case& c : cases) {
        EXPECT_EQ(keySetupPress(c.name, &other), c.step) << c.name;
        EXPECT_EQ(keySetupAction(), ACTION_UP) << c.name;
    }
    EXPECT_EQ(std::memcmp(&before, &bindings, sizeof before), 0);
    // A name with blanks inside, as SDL's "Keypad 8", is one the file holds.
    EXPECT_EQ(keySetupPress("Keypad 5", &other), SETUP_BOUND);
    cancelKeySetup();
}

TEST_F(Bindings_, KeyListsReadAsTheFileWritesThem) {
    struct Case {
        const char* text;
        int32_t good;
        int32_t count;
    };
    const Case cases[] = {
        {"Up, W, Keypad 8", 1, 3},
        {"  Keypad Enter  ", 1, 1},
        {"", 1, 0},
        {"A, B, C, D", 1, 4},
        {"A, B, C, D, E", 0, 0},
        {"A,,B", 0, 0},
        {"A, a", 0, 0},
        {"Escape", 0, 0},
        {"=, Q", 0, 0},
        {"Backspace", 0, 0},
        {"A, F3", 0, 0},
        {"F4", 0, 0},
        {"f5", 0, 0},
        {"F6", 1, 1},
        {"A,", 0, 0},
    };
    for (const Case& c : cases) {
        ActionKeys parsed;
        EXPECT_EQ(parseActionKeys(c.text, &parsed), c.good) << c.text;
        if (c.good) {
            EXPECT_EQ(parsed.count, c.count) << c.text;
        }
    }
}

}  // namespace
