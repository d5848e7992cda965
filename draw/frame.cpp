// The back buffer and the sprite sheet, and the drawing of one game frame onto the back buffer.
#include "draw/frame.h"

#include <algorithm>
#include <cstddef>

#include "game/pools.h"

Surface backBuffer = {nullptr, 0, 0, 0};
Surface spriteSheet = {nullptr, 0, 0, 0};
int32_t calmFlashes = 0;

// The masked transfer with the sheet position in 64 bits, so that the cell arithmetic of a
// stray frame or kind value cannot overflow. Both cells must lie wholly inside the sheet.
static void drawCell(int32_t x, int32_t y, int32_t w, int32_t h, int64_t sx, int64_t sy) {
    if (w <= 0 || h <= 0) {
        return;
    }
    if (sx < 0 || sy < 0 || sx + w > spriteSheet.width ||
        sy + MASK_OFFSET + h > spriteSheet.height) {
        return;
    }
    const int32_t cellX = static_cast<int32_t>(sx);
    const int32_t cellY = static_cast<int32_t>(sy);
    // AND first: the mask punches the figure's hole, the XOR then paints into it. A sprite
    // wholly inside the back buffer, as nearly every one is, needs no cutting.
    if (x >= 0 && y >= 0 && x <= backBuffer.width - w && y <= backBuffer.height - h &&
        backBuffer.pixels != spriteSheet.pixels) {
        const std::ptrdiff_t sheetPitch = spriteSheet.pitch;
        const uint32_t* colour = spriteSheet.pixels + cellY * sheetPitch + cellX;
        blitMaskedRows(backBuffer.pixels + std::ptrdiff_t{y} * backBuffer.pitch + x,
                       backBuffer.pitch, colour + MASK_OFFSET * sheetPitch, colour,
                       spriteSheet.pitch, w, h);
        return;
    }
    blitMasked(&backBuffer, x, y, w, h, &spriteSheet, cellX, cellY + MASK_OFFSET, cellX, cellY);
}

void clearBackBuffer() {
    fillRect(&backBuffer, 0, 0, backBuffer.width, backBuffer.height, PIXEL_BLACK);
}

void drawSprite(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
    drawCell(x, y, w, h, sx, sy);
}

void drawShield(int32_t cx, int32_t cy, int32_t r) {
    if (r <= 0) {
        return;
    }
    const int64_t left = int64_t{cx} - r, top = int64_t{cy} - r;
    const int64_t right = int64_t{cx} + r, bottom = int64_t{cy} + r;
    // A box past the 32-bit range is nowhere near the 256 x 256 buffer.
    if (left < INT32_MIN || top < INT32_MIN || right > INT32_MAX || bottom > INT32_MAX) {
        return;
    }
    fillEllipse(&backBuffer, static_cast<int32_t>(left), static_cast<int32_t>(top),
                static_cast<int32_t>(right), static_cast<int32_t>(bottom),
                calmFlashes ? PIXEL_KEEP : PIXEL_WHITE, calmFlashes ? PIXEL_WHITE : PIXEL_BLACK);
}

void drawEnemy(const Actor* enemy) {
    drawCell(enemy->x, enemy->y, ENEMY_SIZE, ENEMY_SIZE,
             24 * (int64_t{enemy->frame} + 2 * (enemy->kind % 2)),
             24 * (int64_t{enemy->kind / 2} + 1));
}

void drawShot(int32_t x, int32_t y, int32_t kind, int32_t frame) {
    drawCell(x, y, SHOT_SIZE, SHOT_SIZE, 8 * (int64_t{frame} + 3 * int64_t{kind}), 120);
}

// A sheet pixel of the cell at (sx, sy) belongs to the figure when its mask pixel is black; one
// outside the cell never does.
static int32_t inFigure(int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return 0;
    return spriteSheet.pixels[std::ptrdiff_t{sy + MASK_OFFSET + y} * spriteSheet.pitch + sx + x] ==
           PIXEL_BLACK;
}

// The figure's edge alone, in the colour half's pixels, cut to the back buffer.
static void drawCellOutline(int32_t x, int32_t y, int32_t w, int32_t h, int64_t sx, int64_t sy) {
    if (sx < 0 || sy < 0 || sx + w > spriteSheet.width ||
        sy + MASK_OFFSET + h > spriteSheet.height) {
        return;
    }
    const int32_t cellX = static_cast<int32_t>(sx);
    const int32_t cellY = static_cast<int32_t>(sy);
    for (int32_t row = 0; row < h; row++) {
        for (int32_t col = 0; col < w; col++) {
            const int64_t bx = int64_t{x} + col, by = int64_t{y} + row;
            if (bx < 0 || by < 0 || bx >= backBuffer.width || by >= backBuffer.height ||
                !inFigure(cellX, cellY, w, h, col, row)) {
                continue;
            }
            if (inFigure(cellX, cellY, w, h, col - 1, row) &&
                inFigure(cellX, cellY, w, h, col + 1, row) &&
                inFigure(cellX, cellY, w, h, col, row - 1) &&
                inFigure(cellX, cellY, w, h, col, row + 1)) {
                continue;
            }
            const uint32_t* colour =
                spriteSheet.pixels + std::ptrdiff_t{cellY + row} * spriteSheet.pitch;
            uint32_t* out = backBuffer.pixels + by * backBuffer.pitch;
            out[bx] = colour[cellX + col];
        }
    }
}

void drawBlast(const Actor* blast) {
    if (calmFlashes) {
        drawCellOutline(blast->x, blast->y, BLAST_SIZE, BLAST_SIZE, 24 * int64_t{blast->frame}, 96);
        return;
    }
    drawCell(blast->x, blast->y, BLAST_SIZE, BLAST_SIZE, 24 * int64_t{blast->frame}, 96);
}

// Later draws cover earlier ones: player, shield, enemies, shots, blasts; each pool from its
// top slot down, so the lower slot ends up on top.
void drawFrame() {
    drawCell(player.x, player.y, PLAYER_SIZE, PLAYER_SIZE, 24 * int64_t{player.frame}, 0);
    if (player.counter != 0) {
        const int64_t cx = int64_t{player.x} + 12, cy = int64_t{player.y} + 12;
        const int64_t r = 2 * int64_t{player.counter} + 4;
        if (cx <= INT32_MAX && cy <= INT32_MAX && r > 0 && r <= INT32_MAX) {
            drawShield(static_cast<int32_t>(cx), static_cast<int32_t>(cy), static_cast<int32_t>(r));
        }
    }
    for (int32_t i = std::min(enemyTop, ENEMY_CAPACITY - 1); i >= 0; --i) {
        if (enemies[i].active) {
            drawEnemy(&enemies[i]);
        }
    }
    for (int32_t i = std::min(shotTop, SHOT_CAPACITY - 1); i >= 0; --i) {
        if (shots[i].active) {
            drawShot(shots[i].x, shots[i].y, shots[i].kind, shots[i].frame);
        }
    }
    for (int32_t i = std::min(blastTop, BLAST_CAPACITY - 1); i >= 0; --i) {
        if (blasts[i].active) {
            drawBlast(&blasts[i]);
        }
    }
}

void copyPicture(const Surface* picture) {
    if (picture == nullptr) {
        return;
    }
    blitBlock(&backBuffer, 0, 0, ARENA_SIZE, ARENA_SIZE, picture, 0, 0, RASTER_COPY);
}
