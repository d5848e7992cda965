// What the files of the SDL window game share with each other (never seen by the rules).
#pragma once
#include <SDL.h>

#include <cstdint>

// The window and its picture (sdl_video.cpp).
extern SDL_Window* mainWindow;
// Creates the hidden window with its icon, the back buffer and the sprite sheet. Returns 0 at the
// first step that fails ("karv.bmp" missing or unreadable, no real display).
int32_t openVideo();
// Shows the window and paints the back buffer into it.
void showWindow();
// Copies the back buffer into the window.
void paintWindow();
// After this nothing draws or presents: the surfaces are empty again.
void closeVideo();
// Opt-in frame timing for scripts/measure-timing.sh: with KARVOLD_FRAME_LOG set to a path, every
// present records the performance counter, and writeFrameLog writes them to that path.
void startFrameLog(const char* path);
void writeFrameLog();

// Keyboard events into the key slots (sdl_input.cpp). Escape asks for the close.
void handleKey(const SDL_KeyboardEvent* key);
