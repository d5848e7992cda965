// The back buffer and the sprite sheet, and the drawing of one game frame onto the back buffer.
#pragma once
#include <cstdint>

#include "draw/raster.h"
#include "game/game.h"

// The sheet's mask half lies this many rows below its colour half.
constexpr int32_t MASK_OFFSET = 128;

// The 256 x 256 picture the window shows. Each platform points it at real pixels before the
// first drawing call and keeps it there while anything draws (the headless platform always).
extern Surface backBuffer;
// "karv.bmp", converted to the back buffer's pixel layout. Cells outside it draw nothing.
extern Surface spriteSheet;

// Calm flashes, a drawing option of the window: non-zero draws the shield and the blasts as
// outlines instead of filled white. 0 (the pictures of the rules) unless a front end sets it.
extern int32_t calmFlashes;

// Fills the whole back buffer with black.
void clearBackBuffer();
// Draws the player, the shield, the enemies, the shots and the blasts onto the back buffer, in
// that order; it does not clear first.
void drawFrame();
// Masked sprite: the back buffer AND the mask cell at (sx, sy + 128), then XOR the colour cell
// at (sx, sy). Draws nothing unless both cells lie wholly inside the sheet.
void drawSprite(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy);
// White disc with a one-pixel black rim over the box [cx - r, cx + r) x [cy - r, cy + r); with
// calmFlashes, only a white ring one pixel thick.
void drawShield(int32_t cx, int32_t cy, int32_t r);
void drawEnemy(const Actor* enemy);
void drawShot(int32_t x, int32_t y, int32_t kind, int32_t frame);
// The blast's sprite; with calmFlashes, only the pixels of its edge (those of the figure with a
// neighbour outside it), in their own colours.
void drawBlast(const Actor* blast);
// Copies the top-left 256 x 256 block of a picture into the back buffer at (0, 0); a smaller
// picture covers only its own size.
void copyPicture(const Surface* picture);
