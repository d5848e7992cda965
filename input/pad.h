// A controller's buttons and stick as input keys: what each one holds, with the stick's dead
// zone. Free of SDL, so the map is tested on its own.
#pragma once
#include <cstddef>
#include <cstdint>

#include "input/keys.h"

constexpr int32_t PAD_KEY_FIRST = INPUT_KEY_PAD_A;
constexpr int32_t PAD_KEY_COUNT = INPUT_KEY_COUNT - INPUT_KEY_PAD_A;
// Most changes one call can give: releasePad letting go of everything.
constexpr int32_t PAD_CHANGES_MAX = PAD_KEY_COUNT;

// A stick axis runs from -32768 to 32767. Its direction goes down when the axis passes
// STICK_PRESS (40 %) and up when it falls back under STICK_RELEASE (30 %); in between it keeps
// what it had, so a stick resting near the edge does not chatter. At 40 % on each axis the
// eight directions get about equal turns of a fully tilted stick.
constexpr int32_t STICK_PRESS = 13100;
constexpr int32_t STICK_RELEASE = 9800;

enum PadAxis : int32_t {
    PAD_AXIS_X,  // negative is left
    PAD_AXIS_Y,  // negative is up
};

struct PadChange {
    int32_t inputKey;
    int32_t down;
};

struct PadState {
    uint8_t held[PAD_KEY_COUNT];  // by inputKey - PAD_KEY_FIRST
    int32_t stick[2];             // the stick's direction on each axis: -1, 0 or 1
};

// Nothing held, the stick at rest.
void clearPad(PadState* pad);
// A button (INPUT_KEY_PAD_A to INPUT_KEY_PAD_DOWN) went down or up. Returns how many changes it
// wrote to out: 1, or 0 when the button was already so (and for keys that are not buttons).
int32_t padButton(PadState* pad, int32_t inputKey, int32_t down, PadChange* out);
// The stick's axis moved to position. Returns the changes written to out (0 to 2): the old
// direction's key up, then the new one's down, when the direction changed.
int32_t padStick(PadState* pad, int32_t axis, int32_t position, PadChange* out);
// Lets go of everything the controller holds, in key order, and clears it. Returns the count.
int32_t releasePad(PadState* pad, PadChange* out);
// Whether a button event closes the game: Back going down while Start is held. A stray Back
// never closes it.
int32_t padCloses(const PadState* pad, int32_t inputKey, int32_t down);

// The controller mapping file (gamecontrollerdb.txt) is read whole only within these caps: the
// public database is about 2,000 lines, and SDL's parser slows down with the square of the
// count.
constexpr size_t CONTROLLER_FILE_MAX_BYTES = 1 << 20;
constexpr int32_t CONTROLLER_FILE_MAX_LINES = 10000;
// Why a mapping file of these n bytes is ignored ("larger than 1 MB", "more than 10000 lines"),
// or nullptr when it is within the caps.
const char* controllerFileProblem(const char* bytes, size_t n);
