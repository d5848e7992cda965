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
    // A controller's buttons and directions: each stands for one keyboard key (keyboardKeyOf).
    INPUT_KEY_PAD_A,
    INPUT_KEY_PAD_B,
    INPUT_KEY_PAD_X,
    INPUT_KEY_PAD_START,
    INPUT_KEY_PAD_BACK,
    INPUT_KEY_PAD_LEFT,
    INPUT_KEY_PAD_UP,
    INPUT_KEY_PAD_RIGHT,
    INPUT_KEY_PAD_DOWN,
    INPUT_KEY_PAD_Y,  // Y and the shoulders stand for no key until the player binds them
    INPUT_KEY_PAD_LEFT_SHOULDER,
    INPUT_KEY_PAD_RIGHT_SHOULDER,
    INPUT_KEY_STICK_LEFT,
    INPUT_KEY_STICK_UP,
    INPUT_KEY_STICK_RIGHT,
    INPUT_KEY_STICK_DOWN,
    INPUT_KEY_COUNT,
};

// A key-down (down non-zero) or key-up of one slot. A key-down on a held slot does nothing.
void setKey(int32_t slot, int32_t down);
// Clears the pressed latch of every slot; held is left alone.
void clearPressed();
// Clears both bytes of every slot.
void clearKeys();
// The keyboard key an input key stands for: A and B are Z, X is Enter, Start is Space, the pad's
// and the stick's directions are the arrows; a keyboard key stands for itself. Back stands for no
// key (INPUT_KEY_OTHER): it closes the game only together with Start, which is the platform's.
int32_t keyboardKeyOf(int32_t inputKey);
// Applies the key map to a key-down or key-up: Space is KEY_START then KEY_FIRE; Z and Enter are
// KEY_FIRE; the arrows move; a controller's key makes the writes of the key it stands for.
// Escape and every other key touch no slot (closing is the window's).
void applyKeyMap(int32_t inputKey, int32_t down);
