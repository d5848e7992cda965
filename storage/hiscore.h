// The high-score file "karv_s.dat": one signed 32-bit value, least significant byte first.
#pragma once
#include <cstdint>

// The stored value, or 0 when the file is missing, unreadable or shorter than four bytes.
int32_t loadHiScore();
// Replaces the stored value. The file always holds the old or the new value: the bytes go to a
// temporary file in the same directory, which is synced and renamed over the old one. Returns 1
// on success, 0 when nothing was changed; no caller needs to look.
int32_t saveHiScore(int32_t value);
