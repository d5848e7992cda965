// What the shell asks of the browser page (shell/shell_platform.h): the page's files live in a
// folder in memory that localStorage keeps (web_lib.js), so the table, its recordings and the
// settings file work as the window game's do; the canvas's strip, the fullscreen scaling and the
// volume are the page's; QUIT and the second Escape go back to the title, as a page cannot close
// its own tab.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>

#include "game/platform.h"
#include "input/bindings.h"
#include "platform/web/web_platform.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/shell_platform.h"
#include "shell/status_words.h"

// Any name of printable characters: the page's keys are named as the window's (web_main.cpp),
// and a window's key the page has no way to press is harmless in the file.
int32_t knownKeyName(const char* name) {
    if (name[0] == '\0') return 0;
    for (const char* c = name; *c != '\0'; c++) {
        if (*c < ' ' || *c > '~') return 0;
    }
    return 1;
}

const char* shellGameFile(const char* name) {
    static char path[128];
    std::snprintf(path, sizeof path, "%s/%s", PAGE_GAME_FOLDER, name);
    return path;
}

void shellShowArena() { presentFrame(); }

void shellStatusChanged() { showPageCaption(); }

void shellRequestClose() { pageBackToTitle(); }

const char* shellCaption() { return pageCaption(); }

// Fullscreen and the page's zoom belong to the browser (F11, the button; Ctrl+= and Ctrl+-).
int32_t shellSetFullscreen(int32_t) { return 0; }
int32_t shellZoom(int32_t) { return 0; }
void shellSetStrip(int32_t on) { setPageStrip(on); }
void shellSetScaling(int32_t mode) { webSetScaling(mode == SCALING_FILL); }
void shellSetSound(int32_t muted, int32_t volume) {
    webSetVolume(volume);
    webSetMuted(muted);
}

int32_t shellSaveSettings(const Settings* settings, uint32_t changed, int32_t* error) {
    *error = 0;
    if (saveSettings(settings, changed) || settingsSaveProblem()[0] == '\0') {
        return webSyncFiles();
    }
    return 0;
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
