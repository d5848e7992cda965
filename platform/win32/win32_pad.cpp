// Controllers through XInput, loaded at run time (xinput1_4, else xinput9_1_0; without either,
// none): up to four pads read every pass of the loop, plugged in before or during a game, with
// the Linux game's mapping and the stick's dead zone (input/pad.h).
#include <windows.h>
#include <xinput.h>

#include "input/pad.h"
#include "platform/win32/win32_platform.h"
#include "shell/shell.h"

typedef DWORD(WINAPI* GetStateCall)(DWORD, XINPUT_STATE*);

// A slot with no pad is looked at again only this often: XInput is slow to say a slot is empty.
constexpr DWORD EMPTY_SLOT_LOOK_MS = 1000;

struct XInputPad {
    int32_t connected;
    DWORD packet;
    DWORD lastLook;
    PadState state;
};
static XInputPad pads[XUSER_MAX_COUNT];
static GetStateCall getState = nullptr;

void requestClose();

void openPads() {
    HMODULE library = LoadLibraryW(L"xinput1_4.dll");
    if (library == nullptr) library = LoadLibraryW(L"xinput9_1_0.dll");
    if (library == nullptr) return;
    getState = reinterpret_cast<GetStateCall>(
        reinterpret_cast<void*>(GetProcAddress(library, "XInputGetState")));
    for (XInputPad& pad : pads) {
        pad = {};
        clearPad(&pad.state);
        pad.lastLook = GetTickCount() - EMPTY_SLOT_LOOK_MS;
    }
}

static void feedChanges(const PadChange* changes, int32_t count) {
    for (int32_t i = 0; i < count; i++) shellKey(changes[i].inputKey, changes[i].down);
}

static void letGo(XInputPad* pad) {
    PadChange changes[PAD_CHANGES_MAX];
    feedChanges(changes, releasePad(&pad->state, changes));
}

static const struct {
    WORD bit;
    int32_t inputKey;
} BUTTONS[] = {
    {XINPUT_GAMEPAD_A, INPUT_KEY_PAD_A},
    {XINPUT_GAMEPAD_B, INPUT_KEY_PAD_B},
    {XINPUT_GAMEPAD_X, INPUT_KEY_PAD_X},
    {XINPUT_GAMEPAD_START, INPUT_KEY_PAD_START},
    {XINPUT_GAMEPAD_BACK, INPUT_KEY_PAD_BACK},
    {XINPUT_GAMEPAD_DPAD_LEFT, INPUT_KEY_PAD_LEFT},
    {XINPUT_GAMEPAD_DPAD_UP, INPUT_KEY_PAD_UP},
    {XINPUT_GAMEPAD_DPAD_RIGHT, INPUT_KEY_PAD_RIGHT},
    {XINPUT_GAMEPAD_DPAD_DOWN, INPUT_KEY_PAD_DOWN},
};

static void readButtons(XInputPad* pad, WORD pressed) {
    PadChange changes[PAD_CHANGES_MAX];
    for (const auto& button : BUTTONS) {
        const int32_t down = (pressed & button.bit) != 0;
        if (down == pad->state.held[button.inputKey - PAD_KEY_FIRST]) continue;
        if (padCloses(&pad->state, button.inputKey, down)) requestClose();
        feedChanges(changes, padButton(&pad->state, button.inputKey, down, changes));
    }
}

static void readStick(XInputPad* pad, int32_t axis, int32_t position) {
    PadChange changes[PAD_CHANGES_MAX];
    feedChanges(changes, padStick(&pad->state, axis, position, changes));
}

int32_t pollPads() {
    if (getState == nullptr) {
        return 0;
    }
    int32_t any = 0;
    const DWORD now = GetTickCount();
    for (DWORD slot = 0; slot < XUSER_MAX_COUNT; slot++) {
        XInputPad* pad = &pads[slot];
        if (!pad->connected && now - pad->lastLook < EMPTY_SLOT_LOOK_MS) continue;
        pad->lastLook = now;
        XINPUT_STATE state = {};
        if (getState(slot, &state) != ERROR_SUCCESS) {
            if (pad->connected) letGo(pad);  // pulled out: what it held goes up
            pad->connected = 0;
            continue;
        }
        pad->connected = 1;
        any = 1;
        if (state.dwPacketNumber == pad->packet) continue;
        pad->packet = state.dwPacketNumber;
        readButtons(pad, state.Gamepad.wButtons);
        readStick(pad, PAD_AXIS_X, state.Gamepad.sThumbLX);
        // XInput's stick counts up as positive; the map's axis counts down.
        const int32_t up = state.Gamepad.sThumbLY;
        readStick(pad, PAD_AXIS_Y, up == -32768 ? 32767 : -up);
    }
    return any;
}

void releasePads() {
    for (XInputPad& pad : pads) {
        if (pad.connected) letGo(&pad);
    }
}
