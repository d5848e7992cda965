// What the shell asks of the browser page (shell/shell_platform.h): the page keeps no files, so
// there is no table or demo to read; keys set in the setup go to localStorage, as the page reads
// them; the window's size and fullscreen are the page's own.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>

#include "game/platform.h"
#include "input/bindings.h"
#include "platform/web/web_platform.h"
#include "shell/shell.h"
#include "shell/shell_platform.h"
#include "shell/status_words.h"

const char* shellGameFile(const char* name) { return name; }

void shellShowArena() { presentFrame(); }

void shellStatusChanged() { showPageCaption(); }

// A page is closed by its tab: QUIT and the second Escape leave it as it is.
void shellRequestClose() {}

const char* shellCaption() { return pageCaption(); }

int32_t shellSetFullscreen(int32_t) { return 0; }
int32_t shellZoom(int32_t) { return 0; }
void shellSetStrip(int32_t) {}
void shellSetScaling(int32_t) {}
void shellSetSound(int32_t muted, int32_t) { webSetMuted(muted); }

int32_t shellSaveSettings(const Settings* settings, uint32_t changed, int32_t* error) {
    *error = 0;
    int32_t kept = 1;
    for (int32_t action = 0; action < ACTION_COUNT; action++) {
        if ((changed & settingBit(SETTING_KEYS + action)) == 0) continue;
        char text[BINDING_KEYS_MAX * KEY_NAME_SIZE + 16];
        formatActionKeys(&settings->keys.actions[action], text, sizeof text);
        kept = webStoreKeys(actionName(action), text) && kept;
    }
    return kept;
}

int32_t shellScoreSavable(int32_t* error) {
    *error = 0;
    return 1;
}
void shellMakeDataFolder() {}
// The page's sender keeps the game in localStorage until its server has it (world.js).
void shellSendToWorld(const char* initials, const char* recording, size_t length) {
    if (length > static_cast<size_t>(INT32_MAX)) return;
    webSendToWorld(initials, recording, static_cast<int32_t>(length));
}

// The world table answered (world.js calls this, then asks for a frame): its notices.
extern "C" EMSCRIPTEN_KEEPALIVE void webWorldNotices() {
    char text[STATUS_HOOK_SIZE];
    while (webTakeWorldNotice(text, sizeof text)) shellNotice(text);
}

void shellRecordKey(int32_t keyboardKey, int32_t down) { recordKey(keyboardKey, down); }
void shellRecordTick() { recordTick(); }
int32_t shellRecordingToFile() { return 0; }
