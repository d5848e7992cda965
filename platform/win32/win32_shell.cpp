// What the shell asks of the Windows game (shell/shell_platform.h): the window's size and
// fullscreen, the sound, the files, the recording file.
#include <windows.h>

#include <cstdio>

#include "platform/win32/win32_paths.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"
#include "shell/shell_platform.h"
#include "storage/hiscore.h"

const char* shellGameFile(const char* name) { return gameFile(name); }

void shellShowArena() { showBackBuffer(); }

void shellStatusChanged() { refreshWindow(); }

void shellRequestClose() { requestClose(); }

const char* shellCaption() { return rulesCaption(); }

int32_t shellSetFullscreen(int32_t on) {
    if (isFullscreen() != (on != 0)) toggleFullscreen();
    return isFullscreen();
}

int32_t shellZoom(int32_t step) { return zoomWindow(step); }

void shellSetStrip(int32_t on) { setStripInWindow(on); }

void shellSetScaling(int32_t mode) { setFullscreenScaling(mode); }

void shellSetSound(int32_t muted, int32_t volume) {
    setSoundMuted(muted);
    setSoundVolume(volume);
}

int32_t shellScoreSavable(int32_t* error) {
    *error = 0;
    makeOwnFolder();
    // The folder the score, the table and the recordings go to takes a new file: one made and
    // gone again at once (Windows' own rights decide, which no attribute tells).
    char probe[GAME_PATH_SIZE];
    wchar_t wide[WIDE_PATH_SIZE];
    if (!hiScoreFolderPath(probe, "karvold-probe.tmp") || !widenPath(probe, wide, WIDE_PATH_SIZE)) {
        *error = ENAMETOOLONG;
        return 0;
    }
    HANDLE file = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = errnoOf(GetLastError());
        return 0;
    }
    CloseHandle(file);
    return 1;
}

void shellMakeDataFolder() { makeOwnFolder(); }

// The Windows game names no world table yet: nothing is sent.
void shellSendToWorld(const char*, const char*, size_t) {}

void shellRecordKey(int32_t keyboardKey, int32_t down) { recordKey(keyboardKey, down); }

void shellRecordTick() { recordTick(); }

int32_t shellRecordingToFile() { return recordingToFile(); }
