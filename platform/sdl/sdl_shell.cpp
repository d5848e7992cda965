// What the shell asks of the window game (shell/shell_platform.h): the window's size and
// fullscreen, the sound, the files, the recording file.
#include <SDL.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sdl/sdl_paths.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/sdl_sound.h"
#include "platform/sdl/sdl_world.h"
#include "shell/shell_platform.h"
#include "storage/hiscore.h"

const char* shellGameFile(const char* name) { return gameFile(name); }

void shellShowArena() { showBackBuffer(); }

void shellStatusChanged() { refreshWindow(); }

void shellRequestClose() { requestClose(); }

const char* shellCaption() { return rulesCaption(); }

int32_t shellSetFullscreen(int32_t on) {
    const int32_t now = (SDL_GetWindowFlags(mainWindow) & SDL_WINDOW_FULLSCREEN) != 0;
    if (now != (on != 0)) toggleFullscreen();
    return (SDL_GetWindowFlags(mainWindow) & SDL_WINDOW_FULLSCREEN) != 0;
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
    makeHiScoreFolder();
    // The folder the score, the table and the recordings go to takes new files.
    if (access(hiScoreFolder(), W_OK) == 0) return 1;
    *error = errno;
    return 0;
}

void shellMakeDataFolder() { makeHiScoreFolder(); }

void shellSendToWorld(const char* initials, const char* recording, size_t length) {
    worldQueueGame(initials, recording, length);
}

void shellRecordKey(int32_t keyboardKey, int32_t down) { recordKey(keyboardKey, down); }

void shellRecordTick() { recordTick(); }

int32_t shellRecordingToFile() { return recordingToFile(); }
