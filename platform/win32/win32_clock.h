// The frame clock's arithmetic on the performance counter, apart from the waits so that the
// tests can try it with any counter frequency and value.
#pragma once
#include <cstdint>

// Whole milliseconds of ticks counted at frequency per second, floored.
uint64_t msOfTicks(uint64_t ticks, uint64_t frequency);
// The first counter value at which the millisecond clock (msOfTicks, cut to 32 bits) reads
// clockValue, when that lies ahead of nowTicks by less than 2^31 ms (the count wrapping);
// otherwise 0: nothing to wait for.
uint64_t deadlineTicks(uint32_t clockValue, uint64_t nowTicks, uint64_t frequency);
// The wait from nowTicks to deadline in 100-nanosecond units (the waitable timer's), rounded
// up so that the timer never fires before the deadline; 0 when it has passed.
int64_t waitUnits(uint64_t deadline, uint64_t nowTicks, uint64_t frequency);
