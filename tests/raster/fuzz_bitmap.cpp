// libFuzzer target: any bytes as a BMP, converted, then drawn as a sprite sheet and a picture.
#include <cstddef>
#include <cstdint>

#include "draw/frame.h"
#include "game/pools.h"
#include "platform/shared/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 24) {
        return 0;
    }
    static uint32_t back[ARENA_SIZE * ARENA_SIZE];
    Bitmap bmp;
    if (!readBitmapMemory(data, static_cast<int32_t>(size), &bmp)) {
        return 0;
    }
    backBuffer = Surface{back, ARENA_SIZE, ARENA_SIZE, ARENA_SIZE};
    spriteSheet = bmp.surface;
    copyPicture(&bmp.surface);
    // Every cell the game uses, at positions cut by each edge.
    const int32_t spots[][2] = {{0, 0}, {-12, -12}, {244, 244}, {100, -20}, {250, 100}};
    for (const auto& spot : spots) {
        for (int32_t frame = 0; frame < 4; ++frame) {
            drawSprite(spot[0], spot[1], PLAYER_SIZE, PLAYER_SIZE, 24 * frame, 0);
            drawSprite(spot[0], spot[1], BLAST_SIZE, BLAST_SIZE, 24 * frame, 96);
        }
        for (int32_t kind = 0; kind < 6; ++kind) {
            Actor enemy = {};
            enemy.kind = kind;
            enemy.x = spot[0];
            enemy.y = spot[1];
            drawEnemy(&enemy);
        }
        drawShot(spot[0], spot[1], 1, 2);
        drawShield(spot[0], spot[1], 48);
    }
    spriteSheet = Surface{nullptr, 0, 0, 0};
    backBuffer = Surface{nullptr, 0, 0, 0};
    freeBitmap(&bmp);
    return 0;
}
