// The shell's front end for its tests: files in a scratch folder, the settings through the real
// settings file, the window's answers as the test sets them.
#include "tests/shell/front_stub.h"

#include <cstring>

#include "platform/headless/headless.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/shell_platform.h"

// Records the shell's calls in one global that tests read afterwards, and answers from fields they
// fill in beforehand. Captions come from the headless platform, and several calls do nothing. Call
// stubReset before setting answers, since it clears them.
StubFront stub;

void stubReset() {
    // Copied out first because the assignment below empties every field; the folder must outlive a
    // reset in mid-test.
    const std::string files = stub.gameFiles;
    stub = StubFront{};
    stub.gameFiles = files;
}

std::string stateLine() {
    char text[256];
    shellStripText(headlessCaption(), text, sizeof text);
    // The state words follow the first newline; a strip of one line gives "".
    const char* words = std::strchr(text, '\n');
    return words != nullptr ? words + 1 : "";
}

int32_t knownKeyName(const char* name) { return name[0] != '\0'; }

// Static so that the returned pointer outlives the call; the next call overwrites the text.
static std::string gamePath;
const char* shellGameFile(const char* name) {
    gamePath = stub.gameFiles + "/" + name;
    return gamePath.c_str();
}

void shellShowArena() { stub.arenaShows++; }
void shellStatusChanged() {}
void shellRequestClose() { stub.closeRequests++; }
const char* shellCaption() { return headlessCaption(); }

int32_t shellSetFullscreen(int32_t on) {
    stub.fullscreen = on;
    return on;
}
int32_t shellZoom(int32_t) { return stub.zoomScale; }
void shellSetStrip(int32_t) {}
void shellSetScaling(int32_t) {}
void shellSetSound(int32_t, int32_t) {}

int32_t shellSaveSettings(const Settings* settings, uint32_t changed, int32_t* error) {
    // Counted before the error check, so a refused save still shows in saves and savedBits, though
    // the file stays untouched.
    stub.saves++;
    stub.savedBits |= changed;
    *error = stub.saveError;
    if (stub.saveError != 0) return 0;
    saveSettings(settings, changed);
    return 1;
}

int32_t shellScoreSavable(int32_t* error) {
    *error = stub.scoreError;
    return stub.scoreError == 0;
}
void shellMakeDataFolder() {}
void shellSendToWorld(const char*, const char*, size_t) {}
void shellRecordKey(int32_t, int32_t) {}
void shellRecordTick() {}
int32_t shellRecordingToFile() { return 0; }
