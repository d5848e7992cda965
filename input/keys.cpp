// The eight key slots and the key map that feeds them.
#include "input/keys.h"

// Turns key events into the state of the game's key slots. An event enters through applyKeyMap,
// which reduces pad and stick inputs to keyboard keys and writes the matching slots with setKey.
// In each slot held follows the key, while pressed stays set after the release until clearPressed
// or clearKeys, so a short tap between two reads is not lost.
KeySlot keys[KEY_SLOT_COUNT];

void setKey(int32_t slot, int32_t down) {
    if (slot < 0 || slot >= KEY_SLOT_COUNT) {
        return;
    }
    KeySlot* key = &keys[slot];
    if (down == 0) {
        // pressed is left as it is: the release does not take back the press.
        key->held = 0;
        return;
    }
    // The window repeats key-downs while a key is held; only the first one latches.
    if (key->held) {
        // Without this return, a repeat after clearPressed would look like a new press.
        return;
    }
    key->held = 1;
    key->pressed = 1;
}

// held stays, so a key still down must be released before it can latch again.
void clearPressed() {
    for (KeySlot& key : keys) {
        key.pressed = 0;
    }
}

void clearKeys() {
    for (KeySlot& key : keys) {
        key.held = 0;
        key.pressed = 0;
    }
}

int32_t keyboardKeyOf(int32_t inputKey) {
    switch (inputKey) {
    case INPUT_KEY_PAD_A:
    case INPUT_KEY_PAD_B:
        return INPUT_KEY_Z;
    case INPUT_KEY_PAD_X:
        return INPUT_KEY_ENTER;
    case INPUT_KEY_PAD_START:
        return INPUT_KEY_SPACE;
    case INPUT_KEY_PAD_LEFT:
    case INPUT_KEY_STICK_LEFT:
        return INPUT_KEY_LEFT;
    case INPUT_KEY_PAD_UP:
    case INPUT_KEY_STICK_UP:
        return INPUT_KEY_UP;
    case INPUT_KEY_PAD_RIGHT:
    case INPUT_KEY_STICK_RIGHT:
        return INPUT_KEY_RIGHT;
    case INPUT_KEY_PAD_DOWN:
    case INPUT_KEY_STICK_DOWN:
        return INPUT_KEY_DOWN;
    case INPUT_KEY_PAD_BACK:
    case INPUT_KEY_PAD_Y:
    case INPUT_KEY_PAD_LEFT_SHOULDER:
    case INPUT_KEY_PAD_RIGHT_SHOULDER:
        return INPUT_KEY_OTHER;
    default:
        // Keyboard keys, and any value not listed, stay as they are.
        return inputKey;
    }
}

void applyKeyMap(int32_t inputKey, int32_t down) {
    switch (keyboardKeyOf(inputKey)) {
    case INPUT_KEY_ENTER:
    case INPUT_KEY_Z:
        setKey(KEY_FIRE, down);
        break;
    case INPUT_KEY_SPACE:
        setKey(KEY_START, down);
        // Space writes two slots, so a pad's start button, mapped to Space, fires as well.
        setKey(KEY_FIRE, down);
        break;
    case INPUT_KEY_LEFT:
        setKey(KEY_LEFT, down);
        break;
    case INPUT_KEY_UP:
        setKey(KEY_UP, down);
        break;
    case INPUT_KEY_RIGHT:
        setKey(KEY_RIGHT, down);
        break;
    case INPUT_KEY_DOWN:
        setKey(KEY_DOWN, down);
        break;
    default:
        break;  // Escape belongs to the window; other keys are ignored.
    }
}
