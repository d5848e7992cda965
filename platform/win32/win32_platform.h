// What the files of the Windows game share with each other (never seen by the rules). The game
// runs on one thread; only the sound's feeder has a thread of its own (win32_sound.cpp).
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

struct Settings;

// The window and its picture (win32_window.cpp).
extern HWND mainWindow;
// Registers the class and creates the hidden window at the settings' scale (1..8, 0 for the
// largest that fits, -1 for 2 where that fits, else 1), in fullscreen, as the original's bare
// window (classic), or without its strip (statusStrip 0); the back buffer and the sheet.
// Returns 0 after one line that says why (the window not made, "karv.bmp" missing or refused).
int32_t openWindow(HINSTANCE instance, const Settings* settings);
// Shows the window and paints it.
void showWindow(int showCommand);
// Paints the client area: the arena scaled with StretchDIBits (nearest neighbour), and, but in
// the bare window, its frame and the strip from their own DIB section.
void paintWindow(HDC dc);
// Composes the strip's text and the title again, and repaints when the strip changed.
void refreshWindow();
// Fullscreen on the window's monitor (borderless), or back to the window where it was.
void toggleFullscreen();
int32_t isFullscreen();
// Ctrl+= and Ctrl+-: the window one scale larger (1) or smaller (-1) where it fits its monitor's
// work area. Returns the new scale, or 0 when nothing changed.
int32_t zoomWindow(int32_t step);
// The window moved to a monitor of another DPI: its frame changes, its client area stays.
void keepClientSize();
// The strip below the arena in the window, or the arena alone.
void setStripInWindow(int32_t on);
// The window's frame corner, where the settings keep it; 0 when it is in fullscreen or
// minimized.
int32_t windowPlace(int32_t* x, int32_t* y);
// The caption the rules set last.
const char* rulesCaption();
// Presents the back buffer after the shell's own drawing on it (the table, a menu).
void showBackBuffer();
// How fullscreen scales the arena (SCALING_WHOLE, SCALING_FILL).
void setFullscreenScaling(int32_t mode);
// A point of the client area in the arena's pixels (-1 where it is left of or above it).
void arenaPointOf(int32_t x, int32_t y, int32_t* arenaX, int32_t* arenaY);
// After this nothing draws or presents.
void closeWindow();
// KARVOLD_FRAME_LOG: every present's performance counter, written at the close.
void startFrameLog(const char* path);
void writeFrameLog();

// The frame clock (win32_clock.cpp): the high-resolution waitable timer, or timeBeginPeriod(1)
// and Sleep where Windows has none. Before the first readClock or sleepUntil.
void openClock();
void closeClock();
// Waits at most ms milliseconds for a message (or until one is in the queue).
void waitForMessage(DWORD ms);

// Keys (win32_keys.cpp): the name the settings file gives the key of a WM_KEYDOWN or WM_KEYUP
// (virtual key and lParam), or nullptr for a key the game has no name for.
const char* keyNameOfMessage(WPARAM virtualKey, LPARAM flags);
// A key of the game's through the bindings into the shell, which hands the rules what it leaves.
void handleGameKey(WPARAM virtualKey, LPARAM flags, int32_t down);
// Lets go of every keyboard key the game may hold (the focus went away), as key-ups.
void releaseKeys();

// Controllers (win32_pad.cpp): XInput loaded at run time; without it none.
void openPads();
// Reads every pad: plugged in or out, buttons and the stick into the shell (which drops presses
// while paused). Returns 1 while a pad is connected.
int32_t pollPads();
// Lets go of what every pad holds (the focus went away).
void releasePads();

// Sound (win32_sound.cpp): the five cues mixed into one waveOut stream by a feeder thread.
// Returns 0, after one line, when no device opens: the game is silent then.
int32_t openSound();
void closeSound();
void setSoundMuted(int32_t muted);
void setSoundVolume(int32_t percent);

// Recordings (win32_record.cpp), as the Linux game keeps them.
int32_t openRecording(const char* path);
void abandonRecording();
void startRecording(int32_t hiScoreAtStart, int32_t speed);
int32_t recordingToFile();
void recordKey(int32_t keyboardKey, int32_t down);
void recordTick();
void finishRecording();
int32_t openReplay(const char* path);
int32_t replaying();
int32_t replaySpeed();
void startReplay();
int32_t nextReplayTick();
void skipReplayTicks();

// Messages (win32_messages.cpp): standard output and error go to the console the game was
// started from, or to the files or pipes it was given; with neither, what was written is shown
// in a message box at the end.
void openMessages();
void closeMessages();

// The window procedure (win32_main.cpp): the one callback, as every Windows program has.
LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Puts a close request in the queue, handled between ticks like the close box.
void requestClose();
