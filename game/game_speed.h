// The game speeds a player may choose: only the time between ticks changes, never a tick.
#pragma once
#include <cstdint>

// The game speeds, in per cent of the original pace, and the frame period of each.
constexpr int32_t SPEED_COUNT = 3;
constexpr int32_t SPEEDS[SPEED_COUNT] = {100, 80, 60};
constexpr uint32_t SPEED_PERIODS_MS[SPEED_COUNT] = {35, 44, 58};

// F3's step: the speed after speed in SPEEDS, the last one back to the first (100, 80, 60, 100);
// the first for any other value.
int32_t nextSpeed(int32_t speed);
// The frame period of a speed in SPEEDS; 35 ms for any other value.
uint32_t speedPeriodMs(int32_t speed);
// Whether text is a speed the game has ("60", or "60%"); its value in *speed.
int32_t parseSpeed(const char* text, int32_t* speed);
// A whole decimal number from low to high (at most six digits, an optional '-'), nothing else.
int32_t parseWholeNumber(const char* text, int32_t low, int32_t high, int32_t* value);
