// The title's menu row in the status font.
#include "shell/title_row.h"

#include <cstring>

#include "draw/status_text.h"

// Labels are measured before anything is drawn so that the row can be centred, then drawn left to
// right on a cleared band while each one's horizontal bounds go back to the caller. No state is
// kept between calls, and an index outside the row leaves every item unmarked.
const char* const TITLE_ROW_LABELS[TITLE_ROW_COUNT] = {"PLAY", "TOP TEN", "OPTIONS",
                                                       "KEYS", "HELP",    "QUIT"};

constexpr uint32_t ROW_INK = 0x00C0C0C0u;
constexpr uint32_t ROW_CHOSEN = 0x00FFFF40u;
constexpr int32_t ROW_GAP = 12;

void drawTitleRow(Surface* dst, int32_t chosen, int32_t* left, int32_t* right) {
    fillRect(dst, 0, TITLE_ROW_TOP - 3, dst->width, TITLE_ROW_TOP + 10, PIXEL_BLACK);
    int32_t widths[TITLE_ROW_COUNT];
    int32_t total = 0;
    for (int32_t i = 0; i < TITLE_ROW_COUNT; i++) {
        const char* label = TITLE_ROW_LABELS[i];
        widths[i] = statusTextWidth(label, static_cast<int32_t>(std::strlen(label)));
        total += widths[i] + (i > 0 ? ROW_GAP : 0);
    }
    int32_t x = (dst->width - total) / 2;
    for (int32_t i = 0; i < TITLE_ROW_COUNT; i++) {
        const char* label = TITLE_ROW_LABELS[i];
        const uint32_t ink = i == chosen ? ROW_CHOSEN : ROW_INK;
        drawStatusText(dst, x, TITLE_ROW_TOP, label, static_cast<int32_t>(std::strlen(label)), ink);
        if (i == chosen) fillRect(dst, x, TITLE_ROW_TOP + 8, x + widths[i], TITLE_ROW_TOP + 9, ink);
        // Each box takes half the gap on both sides, so neighbours meet: with a gap of 12, one
        // right edge, 6 past its label, is the next left edge.
        left[i] = x - ROW_GAP / 2;
        right[i] = x + widths[i] + ROW_GAP / 2;
        x += widths[i] + ROW_GAP;
    }
}
