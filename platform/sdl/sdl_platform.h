// What the files of the SDL window game share with each other (never seen by the rules).
#pragma once
#include <SDL.h>

#include <cstdint>

// The window and its picture (sdl_video.cpp).
extern SDL_Window* mainWindow;
struct Options;
// Opens the display and creates the hidden window with its icon, its renderer, the back buffer
// and the sprite sheet: at the scale asked for (1..SCALE_MAX, SCALE_AUTO for the largest whose
// window fits the screen, SCALE_DEFAULT for 2 where that fits, else 1), in fullscreen when
// asked, the original's bare window with --classic. Returns 0 at the first step that fails,
// after one line on standard error that says why (no display, the window or its renderer not
// made, "karv.bmp" missing, unreadable or refused).
int32_t openVideo(const Options* options);
// Shows the window, places it again now that the window manager's frame is known (the frame
// counted, no part of the client area off the usable area where the scale allows) and paints
// the back buffer into it.
void showWindow();
// Shows the picture in the window again: the arena scaled, and but in the classic window its
// dim frame and the status strip (in fullscreen where there is most room for it).
void paintWindow();
// Composes the strip's text and the window's title again, and paints when the strip changed
// (a notice ran out, the rules changed state between presents).
void refreshWindow();
// Fullscreen on the desktop's mode, or back to the window as it was placed.
void toggleFullscreen();
// What the strip and the title say beyond the rules: paused by P, a first Escape standing (the
// next closes), the focus away, the replay run out.
void showPaused(int32_t paused);
void showEscapeArmed(int32_t armed);
void showFocusLost(int32_t lost);
void showReplayEnded();
// The status strip's two hooks for the window's own features (platform/shared/status_words.h):
// showNotice puts a short text ("MUTED", "VOLUME 70") before the state words for a few seconds;
// showPrompt puts text in place of the state words until it is called again with "" or nullptr
// (a key setup's question, the initials entry, "DEMO").
void showNotice(const char* text);
void showPrompt(const char* text);
// After this nothing draws or presents: the surfaces are empty again.
void closeVideo();
// Opt-in frame timing for scripts/measure-timing.sh: with KARVOLD_FRAME_LOG set to a path, every
// present records the performance counter, and writeFrameLog writes them to that path.
void startFrameLog(const char* path);
void writeFrameLog();

// Keyboard events into the key slots (sdl_input.cpp). Escape is the window's own key, handled
// before this (sdl_main.cpp), and never reaches a slot.
void handleKey(const SDL_KeyboardEvent* key);
// Puts a close request in the event queue, handled between ticks like the close box.
void requestClose();
// The one way into the key slots for the keyboard and the controllers: applies the key map, and
// records the event as the keyboard key it stands for when it changed a slot. Does nothing
// during a replay, where the recording drives the game.
void feedKey(int32_t inputKey, int32_t down);

// Controllers (sdl_controller.cpp): SDL's game controllers, each feeding the key slots.
// Starts the controller subsystem and adds the data folder's gamecontrollerdb.txt, if any;
// without controller support the game carries on without controllers.
void openControllers();
// Handles a controller or joystick device event: plugging in, pulling out (which releases what
// the controller held), buttons and the left stick. Presses are dropped while presses is 0
// (paused), releases always go through. Back with Start held asks for the close.
void handleControllerEvent(const SDL_Event* event, int32_t presses);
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
// Once the window is up: empties the file and writes the header, the version and the high
// score read at start-up.
void startRecording(int32_t hiScoreAtStart);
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
// After initSession: the high score the recording started from, taken from its header.
void startReplay();
// Applies the recording's key lines up to its next tick; returns 1 when that tick is due, 0
// once the recording has ended (it then stays on its last frame).
int32_t nextReplayTick();
