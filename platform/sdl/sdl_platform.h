// What the files of the SDL window game share with each other (never seen by the rules).
#pragma once
#include <SDL.h>

#include <cstddef>
#include <cstdint>

// The window and its picture (sdl_video.cpp).
extern SDL_Window* mainWindow;
struct Settings;
// Opens the display and creates the hidden window with its icon, its renderer, the back buffer
// and the sprite sheet, as the settings in force say: at their scale (1..SCALE_MAX, SCALE_AUTO
// for the largest whose window fits the screen, SCALE_DEFAULT for 2 where that fits, else 1),
// in fullscreen, the original's bare window (classic), the window without its strip
// (statusStrip 0). dataGiven: the files come from --data (for the sheet's message). Returns 0
// at the first step that fails, after one line on standard error that says why (no display,
// the window or its renderer not made, "karv.bmp" missing, unreadable or refused).
int32_t openVideo(const Settings* settings, int32_t dataGiven);
// Shows the window, places it again now that the window manager's frame is known (the frame
// counted, no part of the client area off the usable area where the scale allows) and paints
// the back buffer into it.
void showWindow();
// Shows the picture in the window again: the arena scaled, and (but in the window without its
// strip) its dim frame and the status strip (in fullscreen where there is most room for it).
void paintWindow();
// Composes the strip's text and the window's title again, and paints when the strip changed
// (a notice ran out, the rules changed state between presents).
void refreshWindow();
// Fullscreen on the desktop's mode, or back to the window as it was placed.
void toggleFullscreen();
// The caption the rules set last.
const char* rulesCaption();
// Presents the back buffer after the window's own drawing on it (the table).
void showBackBuffer();
// Ctrl+= and Ctrl+-: the window one scale larger (step 1) or smaller (-1), as long as it fits
// the usable area of its screen (its frame and strip counted) and the scale stays within
// 1..SCALE_MAX. Returns the new scale, or 0 when nothing changed (fullscreen, or no room).
int32_t zoomWindow(int32_t step);
// The status strip below the arena in the window (non-zero) or the arena alone: the window's
// height changes at its scale, its top-left stays. Fullscreen keeps its strip either way.
void setStripInWindow(int32_t on);
// Before showWindow: the windowed game goes with its frame's corner at (x, y) (a place
// playerWindowPlace gave), when its whole window, frame and all, lies on the usable area of a
// screen there, where F11 also brings it back; a place with part of the window off the screen
// is dropped and the window centred; one on no screen is dropped.
void placeWindowAt(int x, int y);
// Where a window pixel (x, y) lies in the arena's pixels (either may fall outside 0..255).
void arenaPointOf(int x, int y, int32_t* arenaX, int32_t* arenaY);
// How fullscreen scales the arena (SCALING_WHOLE, SCALING_FILL).
void setFullscreenScaling(int32_t mode);
// Whether the player moved the window in this run from where the game put it, and then where
// its frame's corner is (the windowed place, also while fullscreen). Returns 0 for no move.
int32_t playerWindowPlace(int* frameX, int* frameY);
// After this nothing draws or presents: the surfaces are empty again.
void closeVideo();
// Opt-in frame timing for scripts/measure-timing.sh: with KARVOLD_FRAME_LOG set to a path, every
// present records the performance counter, and writeFrameLog writes them to that path.
void startFrameLog(const char* path);
void writeFrameLog();

// Keyboard events into the shell (sdl_input.cpp): the key through the bindings, as the action's
// keyboard key (a key no action has as INPUT_KEY_OTHER). Escape is the window's own key, handled
// before this (sdl_main.cpp), and never reaches a slot.
void handleKey(const SDL_KeyboardEvent* key);
// Puts a close request in the event queue, handled between ticks like the close box.
void requestClose();

// Controllers (sdl_controller.cpp): SDL's game controllers, each feeding the key slots.
// Starts the controller subsystem and adds the data folder's gamecontrollerdb.txt, if any;
// without controller support the game carries on without controllers.
void openControllers();
// Handles a controller or joystick device event: plugging in, pulling out (which releases what
// the controller held), buttons and the left stick. Presses are dropped while presses is 0
// (paused), releases always go through. Back with Start held asks for the close.
void handleControllerEvent(const SDL_Event* event);
// Lets go of everything every controller holds (the window lost the focus).
void releaseControllers();
void closeControllers();
// Test-only (sdl_test_pad.cpp): with KARVOLD_TEST_VIRTUAL_PAD naming a FIFO, a virtual controller
// is plugged in and driven by the lines written to it; without the variable nothing happens.
void openTestPad();
void pollTestPad();

// Recordings (sdl_record.cpp). --record, once the folders are chosen: opens path (making it
// when it is not there) without emptying it, and holds it under an exclusive lock until the
// game ends. Returns 0 after one line on standard error when it cannot be recorded to: not a
// regular file, another game recording to it, or one of the game's own files.
int32_t openRecording(const char* path);
// The start failed after openRecording: the file is left as it was (a file this run made is
// removed again).
void abandonRecording();
// Once the window is up: empties the file and writes the header, the version, the high score
// read at start-up and the game speed.
void startRecording(int32_t hiScoreAtStart, int32_t speed);
// Whether --record is writing its file: its header has stated the game speed for the whole run.
int32_t recordingToFile();
// A slot-changing key event, as a keyboard key (INPUT_KEY_LEFT ... INPUT_KEY_ESCAPE).
void recordKey(int32_t keyboardKey, int32_t down);
// One tick that ran, folded into the tick line before it where that is safe.
void recordTick();
// The close, written as the Escape the simulator closes on; the file is complete then.
void finishRecording();
// --replay: reads the file through; returns 0 after one line on standard error when it cannot be
// read or holds a line that is not a recording's (down/up KEY, tick N, comments).
int32_t openReplay(const char* path);
// Non-zero for the whole run with --replay.
int32_t replaying();
// The game speed of the recording being replayed (its "# speed" line; 100 without one).
int32_t replaySpeed();
// After initSession: the high score the recording started from, taken from its header.
void startReplay();
// Applies the recording's key lines up to its next tick; returns 1 when that tick is due, 0
// once the recording has ended (it then stays on its last frame).
int32_t nextReplayTick();

// Drops what is left of the tick line being played: its ticks would change nothing.
void skipReplayTicks();
// Ends the replay where it stands; the next nextReplayTick returns 0.
void closeReplay();

// Settings (sdl_settings.cpp). Chooses the settings file (--config, none with --no-config, else
// the usual one: after chooseFolders), reads it and lays the command line over it for this run.
// Sets the bindings in force and the drawing's calm flashes. Returns 1.
struct Options;
struct Settings;
int32_t openSettings(const Options* options);
// The settings in force, which the window's keys change.
Settings* playerSettings();
// The player changed the setting id (SettingId) in the game: it is saved now, as it stands in
// playerSettings(); nothing else of the file changes.
void settingChanged(int32_t id);
// At the close: a key setup cut short keeps what it set, and a window the player moved is
// saved (playerWindowPlace).
void closeSettings();
// The action (input/bindings.h) a key is bound to, or -1.
int32_t boundActionOf(const SDL_Keysym* keysym);
// The key's name as the settings file writes it.
const char* keyNameOf(const SDL_Keysym* keysym);
