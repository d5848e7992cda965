// The frame wait's arithmetic, apart from the sleep so that it can be checked exactly.
#pragma once
#include <cstdint>

// The CLOCK_MONOTONIC instant, in nanoseconds, at which the game's clock (whole milliseconds,
// floored, wrapping at 2^32) first shows clockValue, seen from the instant nowNs; 0 when
// clockValue is not ahead of the clock then (or so far ahead that it is really behind).
uint64_t sleepDeadlineNs(uint32_t clockValue, uint64_t nowNs);
