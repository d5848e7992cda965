// The headless platform: no window, no sound. It records what the rules asked for, so the
// simulator and the tests can read it, and keeps a clock that moves 1 ms at every reading.
#pragma once
#include <cstdint>

constexpr int32_t HEADLESS_CUE_RECORD = 32;

// Cues started since the last headlessClearRecord, in order (at most HEADLESS_CUE_RECORD kept;
// headlessCueCount keeps counting past that).
extern int32_t headlessCues[HEADLESS_CUE_RECORD];
extern int32_t headlessCueCount;
// Title showings since the last headlessClearRecord.
extern int32_t headlessTitleCount;
// Clock readings so far; the next reading returns this value, then it grows by one.
extern uint32_t headlessClock;

// The caption as the rules last set it ("karvold" at start).
const char* headlessCaption();
// Forgets the recorded cues and title showings.
void headlessClearRecord();
// Back to program start: clock 0, caption "karvold", nothing recorded, no frames, a black back
// buffer and no sheet. The back buffer is always a real 256 x 256 picture.
void headlessReset();
// Loads "karv.bmp" as the sheet and makes renderFrame draw, so frames are drawn. Returns 1 when
// the sheet was loaded; without it the frames are drawn with nothing but the shield.
int32_t headlessEnableFrames();
