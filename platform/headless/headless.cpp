// The headless platform: records cues, caption and title showings; a clock that moves 1 ms a read.
#include "platform/headless/headless.h"

#include <cstdio>
#include <cstring>

#include "draw/frame.h"
#include "game/platform.h"
#include "platform/shared/bitmap.h"

int32_t headlessCues[HEADLESS_CUE_RECORD];
int32_t headlessCueCount = 0;
int32_t headlessTitleCount = 0;
uint32_t headlessClock = 0;

static char caption[CAPTION_SIZE] = "karvold";
static int32_t framesEnabled = 0;
static uint32_t backPixels[ARENA_SIZE * ARENA_SIZE];
static Bitmap sheet;

// Like a null video driver, the headless platform always owns a real back buffer, black at
// start, so the drawing code never asks whether there is one.
static int32_t giveBackBuffer() {
    std::memset(backPixels, 0, sizeof backPixels);
    backBuffer = Surface{backPixels, ARENA_SIZE, ARENA_SIZE, ARENA_SIZE};
    return 1;
}
[[maybe_unused]] static const int32_t backBufferGiven = giveBackBuffer();

uint32_t readClock() { return headlessClock++; }

void sleepUntil(uint32_t) {
    // Nothing to wait for: the clock moves only when it is read.
}

void playCue(int32_t cue) {
    if (headlessCueCount < HEADLESS_CUE_RECORD) {
        headlessCues[headlessCueCount] = cue;
    }
    headlessCueCount++;
}

void setCaption(const char* text) { std::snprintf(caption, sizeof caption, "%s", text); }

void showTitle() {
    headlessTitleCount++;
    if (framesEnabled) {
        loadPicture("karv_t.bmp");
    }
    presentFrame();
}

// Nobody looks at the picture unless frames were asked for, and drawing it would cost a
// trace-only run more than the rules do.
void renderFrame() {
    if (framesEnabled) {
        clearBackBuffer();
        drawFrame();
    }
}

void presentFrame() {
    // No window: the simulator writes the back buffer itself when asked to.
}

const char* headlessCaption() { return caption; }

void headlessClearRecord() {
    headlessCueCount = 0;
    headlessTitleCount = 0;
}

void headlessReset() {
    headlessClearRecord();
    headlessClock = 0;
    std::snprintf(caption, sizeof caption, "%s", "karvold");
    if (sheet.owner != nullptr) {
        freeBitmap(&sheet);
    }
    sheet = Bitmap{};
    spriteSheet = Surface{};
    giveBackBuffer();
    framesEnabled = 0;
}

int32_t headlessEnableFrames() {
    framesEnabled = 1;
    if (sheet.owner == nullptr && !readBitmapFile("karv.bmp", &sheet)) {
        return 0;
    }
    spriteSheet = sheet.surface;
    return 1;
}
