// The game speeds and their frame periods, and the number reader the settings share.
#include "game/game_speed.h"

#include <cstring>

// Finds a speed's frame period by its index in two parallel tables, steps to the next speed, and
// reads numbers and speeds from text. Both parsers write their output only on success, so a
// caller's old value survives bad text.
uint32_t speedPeriodMs(int32_t speed) {
    for (int32_t i = 0; i < SPEED_COUNT; i++) {
        if (SPEEDS[i] == speed) return SPEED_PERIODS_MS[i];
    }
    return SPEED_PERIODS_MS[0];
}

int32_t nextSpeed(int32_t speed) {
    for (int32_t i = 0; i + 1 < SPEED_COUNT; i++) {
        if (SPEEDS[i] == speed) return SPEEDS[i + 1];
    }
    return SPEEDS[0];
}

int32_t parseWholeNumber(const char* text, int32_t low, int32_t high, int32_t* value) {
    const char* c = text;
    int32_t negative = *c == '-';
    if (negative) c++;
    // A lone '-' fails here like empty text; the six-digit cap keeps result at 999999 or below,
    // well inside int32_t.
    if (*c == '\0' || std::strlen(c) > 6) return 0;
    int32_t result = 0;
    for (; *c != '\0'; c++) {
        if (*c < '0' || *c > '9') return 0;
        result = result * 10 + (*c - '0');
    }
    result = negative ? -result : result;
    if (result < low || result > high) return 0;
    *value = result;
    return 1;
}

int32_t parseSpeed(const char* text, int32_t* speed) {
    char number[8];
    size_t length = std::strlen(text);
    if (length == 0 || length >= sizeof number) return 0;
    std::memcpy(number, text, length + 1);
    // Drops one '%' only: "60%%" leaves "60%", which the digit check refuses.
    if (number[length - 1] == '%') number[length - 1] = '\0';
    int32_t value = 0;
    if (!parseWholeNumber(number, 0, 100, &value)) return 0;
    for (int32_t known : SPEEDS) {
        if (known == value) {
            *speed = value;
            return 1;
        }
    }
    return 0;
}
