// A controller's buttons by the names the settings file gives them, and their bindings as the
// game comes.
#include <cstdio>
#include <cstring>

#include "input/bindings.h"
#include "input/keys.h"
#include "shell/settings.h"
#include "shell/shell_parts.h"

// The buttons the game knows, by their input keys, and the names the settings file gives them.
struct ButtonName {
    int32_t inputKey;
    const char* name;
};
static const ButtonName BUTTONS[] = {
    {INPUT_KEY_PAD_A, "A"},
    {INPUT_KEY_PAD_B, "B"},
    {INPUT_KEY_PAD_X, "X"},
    {INPUT_KEY_PAD_Y, "Y"},
    {INPUT_KEY_PAD_START, "START"},
    {INPUT_KEY_PAD_BACK, "BACK"},
    {INPUT_KEY_PAD_LEFT_SHOULDER, "LB"},
    {INPUT_KEY_PAD_RIGHT_SHOULDER, "RB"},
    {INPUT_KEY_PAD_UP, "DPAD UP"},
    {INPUT_KEY_PAD_DOWN, "DPAD DOWN"},
    {INPUT_KEY_PAD_LEFT, "DPAD LEFT"},
    {INPUT_KEY_PAD_RIGHT, "DPAD RIGHT"},
};

const char* buttonName(int32_t inputKey) {
    for (const ButtonName& button : BUTTONS) {
        if (button.inputKey == inputKey) return button.name;
    }
    return nullptr;
}

static int32_t sameName(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; a++, b++) {
        char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 'a' + 'A') : *a;
        char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 'a' + 'A') : *b;
        if (x != y) return 0;
    }
    return *a == *b;
}

int32_t knownButtonName(const char* name) {
    for (const ButtonName& button : BUTTONS) {
        // Back is the controller's own: with Start held it closes, and in the setup it keeps.
        if (button.inputKey != INPUT_KEY_PAD_BACK && sameName(button.name, name)) return 1;
    }
    return 0;
}

static void setNames(ActionKeys* own, const char* a, const char* b, const char* c) {
    const char* names[3] = {a, b, c};
    *own = ActionKeys{};
    for (const char* name : names) {
        if (name != nullptr) std::snprintf(own->names[own->count++], KEY_NAME_SIZE, "%s", name);
    }
}

void defaultButtons(Bindings* out) {
    std::memset(out, 0, sizeof *out);
    setNames(&out->actions[ACTION_UP], "DPAD UP", nullptr, nullptr);
    setNames(&out->actions[ACTION_DOWN], "DPAD DOWN", nullptr, nullptr);
    setNames(&out->actions[ACTION_LEFT], "DPAD LEFT", nullptr, nullptr);
    setNames(&out->actions[ACTION_RIGHT], "DPAD RIGHT", nullptr, nullptr);
    setNames(&out->actions[ACTION_FIRE], "A", "B", "X");
    setNames(&out->actions[ACTION_START], "START", nullptr, nullptr);
}
