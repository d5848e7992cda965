// What the shell asks of the front end it runs in: the free functions each front end (the SDL
// window game, the browser page) defines, chosen at link time. Nothing here is called back: the
// shell calls them between the front end's own calls into it.
#pragma once
#include <cstdint>

#include "shell/settings.h"

// The path of one of the game's own files by name (the shipped demo, "karv_demo.rec").
const char* shellGameFile(const char* name);
// The back buffer holds the shell's drawing (the table, a menu): show it now.
void shellShowArena();
// The strip's words or the title may read otherwise now: compose them again and paint.
void shellStatusChanged();
// The player asked to close the game (QUIT, the second Escape): closed between events, as the
// window's close box is.
void shellRequestClose();
// The rules' last caption text.
const char* shellCaption();

// The window. Fullscreen on or off; returns whether it is fullscreen now.
int32_t shellSetFullscreen(int32_t on);
// The window one scale larger (step 1) or smaller (-1); returns the new scale, or 0 when it
// stays (at the limit, or in fullscreen).
int32_t shellZoom(int32_t step);
// The strip below the arena in the window (non-zero) or the arena alone.
void shellSetStrip(int32_t on);
// How fullscreen scales the arena: SCALING_WHOLE or SCALING_FILL.
void shellSetScaling(int32_t mode);
// The sound's mute and volume (0..VOLUME_MAX).
void shellSetSound(int32_t muted, int32_t volume);

// Saves the settings of changed (settingBit each) as *settings holds them. Returns 1 when they
// are kept, 0 when they could not be (error: the system's reason, an errno value, 0 unknown);
// the front end has said so on standard error, naming the file.
int32_t shellSaveSettings(const Settings* settings, uint32_t changed, int32_t* error);
// Whether the high score could be saved now; when not, the system's reason (an errno value).
int32_t shellScoreSavable(int32_t* error);
// Makes the folder the table and its recordings go to (a failure shows when they are saved).
void shellMakeDataFolder();
// Hands a game that made the table, with its initials, to the world table's sender, where the
// player named a world table (nothing happens otherwise); never waits for the network.
void shellSendToWorld(const char* initials, const char* recording, size_t length);

// The recording --record writes, if any: a slot-changing key as its keyboard key, a tick that
// ran, and whether one is being written (its header has stated one game speed for the run).
void shellRecordKey(int32_t keyboardKey, int32_t down);
void shellRecordTick();
int32_t shellRecordingToFile();
