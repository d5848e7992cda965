// The player: eight-way steps, facing, walking picture, firing and the start shield; the shots.
#include "game/player.h"

#include "game/platform.h"
#include "game/pools.h"
#include "game/random.h"
#include "input/keys.h"

static int32_t signOf(int32_t v) { return (v > 0) - (v < 0); }

void resetPlayer() {
    player.x = PLAYER_START;
    player.y = PLAYER_START;
    player.dx = 0;
    player.dy = 0;
    player.faceX = 1;
    player.faceY = 0;
    player.counter = SHIELD_FRAMES;
    player.frame = 0;
}

void updatePlayer() {
    player.dx = 0;
    player.dy = 0;
    // Right wins over left and down over up when both are held.
    if (keys[KEY_LEFT].held) player.dx = -PLAYER_STEP;
    if (keys[KEY_RIGHT].held) player.dx = PLAYER_STEP;
    if (keys[KEY_UP].held) player.dy = -PLAYER_STEP;
    if (keys[KEY_DOWN].held) player.dy = PLAYER_STEP;
    player.x += player.dx;
    player.y += player.dy;
    keepInArena(&player, PLAYER_SIZE, 0);

    // Facing follows the keys asked for, not the distance moved: against a wall the player
    // still turns and walks on the spot.
    if (player.dx != 0 || player.dy != 0) {
        player.faceX = player.dx;
        player.faceY = player.dy;
        player.frame = player.frame == 0 ? 1 : 0;
    }

    int32_t fired = 0;
    if (keys[KEY_FIRE].pressed) {
        fireShot();
        keys[KEY_FIRE].pressed = 0;
        fired = 1;
    }
    clearPressed();
    // The firing pose shows even when all four shots are in flight.
    if (fired) player.frame = PLAYER_FRAME_FIRING;
    if (player.counter != 0) player.counter -= 1;
}

void fireShot() {
    int32_t slot = takeFreeSlot(shots, SHOT_CAPACITY, &shotTop);
    if (slot == SHOT_CAPACITY) return;
    Actor* shot = &shots[slot];
    clearActor(shot);
    shot->kind = SHOT_KIND;
    shot->x = player.x + (PLAYER_SIZE - SHOT_SIZE) / 2;
    shot->y = player.y + (PLAYER_SIZE - SHOT_SIZE) / 2;
    shot->dx = SHOT_SPEED * signOf(player.faceX);
    shot->dy = SHOT_SPEED * signOf(player.faceY);
    shot->active = 1;
    playCue(CUE_SHOT);
}

void updateShots() {
    for (int32_t i = shotTop; i >= 0; i--) {
        Actor* shot = &shots[i];
        if (!shot->active) continue;
        shot->x += shot->dx;
        shot->y += shot->dy;
        // Every live shot draws its flicker, the one leaving at a wall included.
        shot->frame = randomBelow(3);
        if (keepInArena(shot, SHOT_SIZE, 0)) shot->active = 0;
    }
}
