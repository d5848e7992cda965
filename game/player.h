// The player and its shots.
#pragma once
#include <cstdint>

constexpr int32_t PLAYER_START = 116;
constexpr int32_t PLAYER_STEP = 13;
constexpr int32_t SHOT_SPEED = 14;
// Every shot is of this kind: its pictures are the second three cells of the sheet's shot row.
constexpr int32_t SHOT_KIND = 1;
constexpr int32_t SHIELD_FRAMES = 22;
constexpr int32_t PLAYER_FRAME_FIRING = 2;
constexpr int32_t PLAYER_FRAME_DEAD = 3;

// Back to the start position facing right, with a fresh shield. Shots are not touched.
void resetPlayer();
// The player's step of a frame: move, face, fire on a fresh press, clear the latches, shield.
void updatePlayer();
// Launches one shot from the player's centre toward its facing, if a shot slot is free.
void fireShot();
// Moves every live shot; a shot that reaches a wall is removed.
void updateShots();
