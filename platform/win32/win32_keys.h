// Windows' virtual keys as the key names of the settings file (the names the Linux game writes,
// "Up", "Keypad 8", "Return", "Z"), apart from the window so that the tests can try the map.
#pragma once
#include <cstdint>

// The lParam bit of a key message that marks the extended keys (the arrows' own block, the
// numpad's Enter, the right Ctrl and Alt).
constexpr uint32_t KEY_EXTENDED_BIT = 1u << 24;

// The name of virtual key virtualKey as a key message gave it (extended: the message's extended
// bit; scanCode: its scan code, which tells the left Shift from the right), or nullptr for a key
// the game has no name for. character: what the key types without Shift on the keyboard's
// layout (MapVirtualKey's answer), used for the punctuation keys, whose codes follow no layout.
const char* keyNameOf(uint32_t virtualKey, int32_t extended, uint32_t scanCode, uint32_t character);
