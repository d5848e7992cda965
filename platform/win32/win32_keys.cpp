// Windows' virtual keys by the names the settings file gives keys, and which names it knows.
#include <windows.h>

#include "platform/shared/settings.h"
#include "platform/win32/win32_keys.h"

// The names of the keys whose name does not depend on the layout.
struct NamedKey {
    uint32_t virtualKey;
    int32_t extended;  // -1: either
    const char* name;
};
static const NamedKey NAMED_KEYS[] = {
    {VK_UP, 1, "Up"},
    {VK_DOWN, 1, "Down"},
    {VK_LEFT, 1, "Left"},
    {VK_RIGHT, 1, "Right"},
    {VK_INSERT, 1, "Insert"},
    {VK_DELETE, 1, "Delete"},
    {VK_HOME, 1, "Home"},
    {VK_END, 1, "End"},
    {VK_PRIOR, 1, "PageUp"},
    {VK_NEXT, 1, "PageDown"},
    // The numpad with Num Lock off sends the arrows' codes without the extended bit.
    {VK_UP, 0, "Keypad 8"},
    {VK_DOWN, 0, "Keypad 2"},
    {VK_LEFT, 0, "Keypad 4"},
    {VK_RIGHT, 0, "Keypad 6"},
    {VK_INSERT, 0, "Keypad 0"},
    {VK_DELETE, 0, "Keypad ."},
    {VK_HOME, 0, "Keypad 7"},
    {VK_END, 0, "Keypad 1"},
    {VK_PRIOR, 0, "Keypad 9"},
    {VK_NEXT, 0, "Keypad 3"},
    {VK_CLEAR, -1, "Keypad 5"},
    {VK_RETURN, 0, "Return"},
    {VK_RETURN, 1, "Keypad Enter"},
    {VK_NUMPAD0, -1, "Keypad 0"},
    {VK_NUMPAD1, -1, "Keypad 1"},
    {VK_NUMPAD2, -1, "Keypad 2"},
    {VK_NUMPAD3, -1, "Keypad 3"},
    {VK_NUMPAD4, -1, "Keypad 4"},
    {VK_NUMPAD5, -1, "Keypad 5"},
    {VK_NUMPAD6, -1, "Keypad 6"},
    {VK_NUMPAD7, -1, "Keypad 7"},
    {VK_NUMPAD8, -1, "Keypad 8"},
    {VK_NUMPAD9, -1, "Keypad 9"},
    {VK_DECIMAL, -1, "Keypad ."},
    {VK_ADD, -1, "Keypad +"},
    {VK_SUBTRACT, -1, "Keypad -"},
    {VK_MULTIPLY, -1, "Keypad *"},
    {VK_DIVIDE, -1, "Keypad /"},
    {VK_SPACE, -1, "Space"},
    {VK_ESCAPE, -1, "Escape"},
    {VK_BACK, -1, "Backspace"},
    {VK_TAB, -1, "Tab"},
    {VK_CAPITAL, -1, "CapsLock"},
    {VK_NUMLOCK, -1, "Numlock"},
    {VK_SCROLL, -1, "ScrollLock"},
    {VK_PAUSE, -1, "Pause"},
    {VK_SNAPSHOT, -1, "PrintScreen"},
    {VK_APPS, -1, "Menu"},
    {VK_LWIN, -1, "Left GUI"},
    {VK_RWIN, -1, "Right GUI"},
    {VK_CONTROL, 0, "Left Ctrl"},
    {VK_CONTROL, 1, "Right Ctrl"},
    {VK_MENU, 0, "Left Alt"},
    {VK_MENU, 1, "Right Alt"},
};
// The scan code of the right Shift, the one thing that tells it from the left.
constexpr uint32_t RIGHT_SHIFT_SCAN = 0x36;
static const char* const FUNCTION_KEYS[] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",
                                            "F9",  "F10", "F11", "F12", "F13", "F14", "F15", "F16",
                                            "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
// One name for every single character a key may type: letters, digits and punctuation.
static char characterNames[128][2];

const char* keyNameOf(uint32_t virtualKey, int32_t extended, uint32_t scanCode,
                      uint32_t character) {
    for (const NamedKey& key : NAMED_KEYS) {
        if (key.virtualKey == virtualKey && (key.extended < 0 || key.extended == (extended != 0))) {
            return key.name;
        }
    }
    if (virtualKey == VK_SHIFT || virtualKey == VK_LSHIFT || virtualKey == VK_RSHIFT) {
        return virtualKey == VK_RSHIFT || scanCode == RIGHT_SHIFT_SCAN ? "Right Shift"
                                                                       : "Left Shift";
    }
    if (virtualKey >= VK_F1 && virtualKey <= VK_F24) {
        return FUNCTION_KEYS[virtualKey - VK_F1];
    }
    uint32_t c = 0;
    if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9')) {
        c = virtualKey;
    } else {
        c = character & 0x7FFFu;  // the top bit marks a dead key
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    }
    if (c > ' ' && c < 127) {
        characterNames[c][0] = static_cast<char>(c);
        characterNames[c][1] = '\0';
        return characterNames[c];
    }
    return nullptr;
}

int32_t knownKeyName(const char* name) {
    for (const NamedKey& key : NAMED_KEYS) {
        if (lstrcmpiA(key.name, name) == 0) return 1;
    }
    for (const char* key : FUNCTION_KEYS) {
        if (lstrcmpiA(key, name) == 0) return 1;
    }
    if (lstrcmpiA(name, "Left Shift") == 0 || lstrcmpiA(name, "Right Shift") == 0) return 1;
    return name[0] > ' ' && name[0] < 127 && name[1] == '\0';
}
