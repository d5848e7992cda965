// The title's menu row, drawn along the bottom of the title picture: pure drawing, shared by the
// shell and the screenshots.
#pragma once
#include <cstdint>

#include "draw/raster.h"

constexpr int32_t TITLE_ROW_COUNT = 6;
// PLAY, TOP TEN, OPTIONS, KEYS, HELP, QUIT: the title menu's items in their order.
extern const char* const TITLE_ROW_LABELS[TITLE_ROW_COUNT];
// The row's top in the arena, and the band of black it lies on ([top - 3, top + 10)).
constexpr int32_t TITLE_ROW_TOP = 238;

// Draws the row into dst (the arena's 256 x 256), item chosen in yellow and underlined; each
// item's box for the pointer goes to left[i], right[i] (arena pixels, the band's rows).
void drawTitleRow(Surface* dst, int32_t chosen, int32_t* left, int32_t* right);
