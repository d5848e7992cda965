// The key slots the window writes and the rules read, and the key map between them.
#pragma once
#include <cstdint>

constexpr int32_t KEY_SLOT_COUNT = 8;

// Slot numbers. Slots 1 and 7 have no key.
constexpr int32_t KEY_FIRE = 0;
constexpr int32_t KEY_LEFT = 2;
constexpr int32_t KEY_RIGHT = 3;
constexpr int32_t KEY_UP = 4;
constexpr int32_t KEY_DOWN = 5;
constexpr int32_t KEY_START = 6;

struct KeySlot {
    uint8_t held;     // 1 while the key is down
    uint8_t pressed;  // latched by a fresh key-down; cleared only by the game
};

extern KeySlot keys[KEY_SLOT_COUNT];

// The input keys the game knows, whatever the platform calls them: the keyboard's keys (and, on
// the key map, anything that stands for one of them). Each maps onto one or two key slots.
enum InputKey : int32_t {
    INPUT_KEY_OTHER,
    INPUT_KEY_ENTER,
    INPUT_KEY_SPACE,
    INPUT_KEY_LEFT,
    INPUT_KEY_UP,
    INPUT_KEY_RIGHT,
    INPUT_KEY_DOWN,
    INPUT_KEY_Z,
    INPUT_KEY_ESCAPE,
};

// A key-down (down non-zero) or key-up of one slot. A key-down on a held slot does nothing.
void setKey(int32_t slot, int32_t down);
// Clears the pressed latch of every slot; held is left alone.
void clearPressed();
// Clears both bytes of every slot.
void clearKeys();
// Applies the key map to a key-down or key-up: Space is KEY_START then KEY_FIRE; Z and Enter are
// KEY_FIRE; the arrows move. Escape and every other key touch no slot (closing is the window's).
void applyKeyMap(int32_t inputKey, int32_t down);
