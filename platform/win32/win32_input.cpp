// Key messages into the key slots: the virtual key's name, its action in the bindings, and the
// writes of that action's keyboard key, through the shell as the Linux game's go.
#include <windows.h>

#include "input/bindings.h"
#include "input/keys.h"
#include "platform/win32/win32_keys.h"
#include "platform/win32/win32_platform.h"
#include "shell/shell.h"

const char* keyNameOfMessage(WPARAM virtualKey, LPARAM flags) {
    const uint32_t key = static_cast<uint32_t>(virtualKey);
    const uint32_t bits = static_cast<uint32_t>(flags);
    return keyNameOf(key, (bits & KEY_EXTENDED_BIT) != 0, (bits >> 16) & 0xFFu,
                     MapVirtualKeyW(key, MAPVK_VK_TO_CHAR));
}

void handleGameKey(WPARAM virtualKey, LPARAM flags, int32_t down) {
    const char* name = keyNameOfMessage(virtualKey, flags);
    int32_t inputKeys[2];
    int32_t count = name != nullptr ? actionInputKeys(boundAction(&bindings, name), inputKeys) : 0;
    if (count == 0) {
        shellKey(INPUT_KEY_OTHER, down);  // any key ends the attract cycle
        return;
    }
    for (int32_t i = 0; i < count; i++) {
        shellKey(inputKeys[i], down);
    }
}

void releaseKeys() {
    static const int32_t HELD_KEYS[] = {INPUT_KEY_LEFT, INPUT_KEY_RIGHT, INPUT_KEY_UP,
                                        INPUT_KEY_DOWN, INPUT_KEY_Z,     INPUT_KEY_ENTER,
                                        INPUT_KEY_SPACE};
    for (int32_t key : HELD_KEYS) {
        shellKey(key, 0);
    }
}
