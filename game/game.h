// The game's chief header: the Actor record, the game state variables and the frame tick.
#pragma once
#include <cstdint>

constexpr int32_t ARENA_SIZE = 256;

// One record for the player, shots, enemies and blasts; what each field means depends on the pool:
//
//   field      player               shots               enemies                  blasts
//   kind       -                    always 1            EnemyKind (enemies.h)    -
//   dx, dy     this frame's step    step per frame      velocity / last step     -
//   faceX/Y    last move, aims shots -                  -                        -
//   hitPoints  -                    -                   strikes left             -
//   counter    shield frames left   -                   no-score flag (non-zero: -
//                                                       the kill scores nothing);
//                                                       a pod also counts its age
//   frame      picture 0..3         flicker 0..2        picture 0 or 1           age 0..3
//
// A pod (ENEMY_POD) is placed with counter 0 and counts its age there from its first update,
// which always comes before a shot can reach it: so a pod never scores, by the game's rule.
struct Actor {
    int32_t active;
    int32_t kind;
    int32_t x;
    int32_t y;
    int32_t dx;
    int32_t dy;
    int32_t faceX;
    int32_t faceY;
    int32_t hitPoints;
    int32_t counter;
    int32_t frame;
};

// Signed 32-bit addition that wraps around as the machine's does. Plain int overflow is
// undefined in C++, and a test hook (score, lives) or a very long run (the game-over countdown,
// a kind-1 enemy's age) can carry a counter past the end of the range.
inline int32_t addWrapping(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

constexpr int32_t LEVEL_CLEAR_COUNTDOWN = 40;
constexpr int32_t GAME_OVER_COUNTDOWN = 30;
constexpr uint32_t FRAME_PERIOD_MS = 35;

// Game state. Flags hold 0 or 1.
extern int32_t level;
extern int32_t score;
extern int32_t hiScore;
extern int32_t lives;
extern int32_t enemiesLeft;
extern int32_t clearCountdown;
extern int32_t gameOver;
extern int32_t gameOverCountdown;
extern int32_t captionDirty;
extern int32_t playing;
extern int32_t titlePending;
extern uint32_t framePeriodMs;
extern uint32_t lastFrameTime;

// One pass of the idle loop: the title screen, or one frame with presentation and 35 ms pacing.
void tick();
// One game frame (movement, hits, the caption), or one step of the level-cleared or game-over
// wait. Returns 1 when it played a frame, which the caller then draws; 0 for a wait step, after
// which the picture stands as it was.
int32_t stepFrame();
// Resets score, lives and level and starts level 1.
void startNewGame();
// The same new game, started on level first (the simulator's `level` hook): lives, score,
// level = first - 1 and gameOver in that order, the level set-up, then playing.
void startGameOnLevel(int32_t first);
// Last game-side step of start-up: loads the high score, shows it when above 0, clears the keys.
// Always returns 1.
int32_t initSession();
// The game-side step of every close, in the window and the simulator alike: saves the high score.
// Returns 0 when the save failed (hiScoreSaveProblem says why).
int32_t closeSession();
// Writes "LEVEL:%d SCORE:%d LIFE:%d" into the caption.
void showStatus();

// Puts every rule variable, pool, top index, key slot and the generator back to their values at
// program start. The game never calls it; tests and replays do, to start from a clean run.
void resetRules();
