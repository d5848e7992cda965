// What the files of the SDL window game share with each other (never seen by the rules).
#pragma once
#include <SDL.h>

#include <cstdint>

// The window and its picture (sdl_video.cpp).
extern SDL_Window* mainWindow;
// Creates the hidden window with its icon, its renderer, the back buffer and the sprite sheet:
// the arena scale times larger (1..SCALE_MAX, or SCALE_AUTO for the largest that fits the
// screen), in fullscreen when fullscreen is non-zero. Returns 0 at the first step that fails
// ("karv.bmp" missing or unreadable, no real display, no renderer).
int32_t openVideo(int32_t scale, int32_t fullscreen);
// Shows the window and paints the back buffer into it.
void showWindow();
// Shows the picture in the window again, scaled and centred, with the status line in fullscreen.
void paintWindow();
// Fullscreen on the desktop's mode, or back to the window as it was opened.
void toggleFullscreen();
// Marks the caption and the status line as paused (non-zero) or shows the rules' text again.
void showPaused(int32_t paused);
// After this nothing draws or presents: the surfaces are empty again.
void closeVideo();
// Opt-in frame timing for scripts/measure-timing.sh: with KARVOLD_FRAME_LOG set to a path, every
// present records the performance counter, and writeFrameLog writes them to that path.
void startFrameLog(const char* path);
void writeFrameLog();

// Keyboard events into the key slots (sdl_input.cpp). Escape asks for the close.
void handleKey(const SDL_KeyboardEvent* key);
