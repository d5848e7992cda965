// The controller map: buttons and stick directions to input keys, with the stick's hysteresis.
#include "input/pad.h"

// Turns controller events into input-key changes, reported only when a key's state really flips.
// Buttons, stick moves and the final release all go through change, which compares against the
// held bytes in PadState, so a repeated event yields nothing. The stick also keeps a direction per
// axis, from which padStick works out which key to let go and which to press.
static int32_t isPadKey(int32_t inputKey) {
    return inputKey >= PAD_KEY_FIRST && inputKey < PAD_KEY_FIRST + PAD_KEY_COUNT;
}

// Records a change of one key of the pad in out; returns 1 when it was a change.
static int32_t change(PadState* pad, int32_t inputKey, int32_t down, PadChange* out) {
    // The index is not checked here: padButton tests the key first, and the other callers pass
    // only keys from the pad's range.
    uint8_t* held = &pad->held[inputKey - PAD_KEY_FIRST];
    uint8_t now = down ? 1 : 0;
    if (*held == now) return 0;
    *held = now;
    out->inputKey = inputKey;
    out->down = now;
    return 1;
}

void clearPad(PadState* pad) {
    for (uint8_t& held : pad->held) held = 0;
    pad->stick[PAD_AXIS_X] = 0;
    pad->stick[PAD_AXIS_Y] = 0;
}

int32_t padButton(PadState* pad, int32_t inputKey, int32_t down, PadChange* out) {
    // Stick keys are refused because their held bytes must stay in step with pad->stick, which
    // only padStick moves.
    if (!isPadKey(inputKey) || inputKey >= INPUT_KEY_STICK_LEFT) return 0;
    return change(pad, inputKey, down, out);
}

// The direction after a move to position, given the one before.
static int32_t stickDirection(int32_t position, int32_t direction) {
    // The direction already held is tested first, against the lower threshold: at 10000 a stick
    // that was right stays right, while one at rest gives 0.
    if (direction > 0 && position >= STICK_RELEASE) return 1;
    if (direction < 0 && position <= -STICK_RELEASE) return -1;
    if (position >= STICK_PRESS) return 1;
    if (position <= -STICK_PRESS) return -1;
    return 0;
}

static int32_t stickKey(int32_t axis, int32_t direction) {
    if (axis == PAD_AXIS_X) return direction < 0 ? INPUT_KEY_STICK_LEFT : INPUT_KEY_STICK_RIGHT;
    return direction < 0 ? INPUT_KEY_STICK_UP : INPUT_KEY_STICK_DOWN;
}

int32_t padStick(PadState* pad, int32_t axis, int32_t position, PadChange* out) {
    if (axis != PAD_AXIS_X && axis != PAD_AXIS_Y) return 0;
    int32_t before = pad->stick[axis];
    int32_t after = stickDirection(position, before);
    if (after == before) return 0;
    pad->stick[axis] = after;
    int32_t count = 0;
    // A jump from full left to full right gives two entries, left up and then right down.
    if (before != 0) count += change(pad, stickKey(axis, before), 0, out + count);
    if (after != 0) count += change(pad, stickKey(axis, after), 1, out + count);
    return count;
}

int32_t releasePad(PadState* pad, PadChange* out) {
    int32_t count = 0;
    for (int32_t key = PAD_KEY_FIRST; key < PAD_KEY_FIRST + PAD_KEY_COUNT; key++) {
        count += change(pad, key, 0, out + count);
    }
    // Without this the old stick direction would survive, and the next push the same way would
    // give no key-down.
    clearPad(pad);
    return count;
}

int32_t padCloses(const PadState* pad, int32_t inputKey, int32_t down) {
    return inputKey == INPUT_KEY_PAD_BACK && down &&
           pad->held[INPUT_KEY_PAD_START - PAD_KEY_FIRST] != 0;
}

const char* controllerFileProblem(const char* bytes, size_t n) {
    if (n > CONTROLLER_FILE_MAX_BYTES) return "larger than 1 MB";
    int32_t lines = 0;
    for (size_t i = 0; i < n; i++) {
        // A last line without its line end counts too.
        if (bytes[i] == '\n' || i + 1 == n) lines++;
        if (lines > CONTROLLER_FILE_MAX_LINES) return "more than 10000 lines";
    }
    return nullptr;
}
