// The game's millisecond clock on the performance counter, and the frame wait: a high-resolution
// waitable timer set to the deadline and waited on, or, where Windows has none (before 10
// 1803), Sleep with the system timer at 1 ms. Under Wine, whose timers wake on its server's
// millisecond ticks (up to a millisecond late, and a late wake makes the frame a millisecond
// longer), the sleep of its own ntdll, which is exact to the microsecond. Never a busy wait.
#include "platform/win32/win32_clock.h"

#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include "game/platform.h"
#include "platform/win32/win32_platform.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

constexpr uint64_t UNITS_PER_S = 10000000;

typedef LONG(NTAPI* DelayCall)(BOOLEAN, PLARGE_INTEGER);

static uint64_t frequency = 1000;
static HANDLE frameTimer = nullptr;
static int32_t coarseTimer = 0;
static DelayCall wineDelay = nullptr;

uint64_t msOfTicks(uint64_t ticks, uint64_t perSecond) {
    return ticks / perSecond * 1000 + ticks % perSecond * 1000 / perSecond;
}

uint64_t deadlineTicks(uint32_t clockValue, uint64_t nowTicks, uint64_t perSecond) {
    const uint64_t nowMs = msOfTicks(nowTicks, perSecond);
    const uint32_t ahead = clockValue - static_cast<uint32_t>(nowMs);
    if (ahead == 0 || ahead > UINT32_MAX / 2) {
        return 0;
    }
    // The smallest count whose floored milliseconds reach the target.
    const uint64_t targetMs = nowMs + ahead;
    const uint64_t whole = targetMs / 1000 * perSecond;
    const uint64_t part = (targetMs % 1000 * perSecond + 999) / 1000;
    return whole + part;
}

int64_t waitUnits(uint64_t deadline, uint64_t nowTicks, uint64_t perSecond) {
    if (deadline <= nowTicks) {
        return 0;
    }
    const uint64_t left = deadline - nowTicks;
    const uint64_t units = left / perSecond * UNITS_PER_S +
                           (left % perSecond * UNITS_PER_S + perSecond - 1) / perSecond;
    return static_cast<int64_t>(units);
}

static uint64_t counterNow() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<uint64_t>(now.QuadPart);
}

void openClock() {
    LARGE_INTEGER perSecond;
    if (QueryPerformanceFrequency(&perSecond) && perSecond.QuadPart > 0) {
        frequency = static_cast<uint64_t>(perSecond.QuadPart);
    }
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr) {
        wineDelay = reinterpret_cast<DelayCall>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "NtDelayExecution")));
    }
    frameTimer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                        TIMER_ALL_ACCESS);
    if (frameTimer == nullptr) {
        coarseTimer = timeBeginPeriod(1) == TIMERR_NOERROR;
    }
}

void closeClock() {
    if (frameTimer != nullptr) CloseHandle(frameTimer);
    frameTimer = nullptr;
    if (coarseTimer) timeEndPeriod(1);
    coarseTimer = 0;
}

uint32_t readClock() { return static_cast<uint32_t>(msOfTicks(counterNow(), frequency)); }

void sleepUntil(uint32_t clockValue) {
    const uint64_t deadline = deadlineTicks(clockValue, counterNow(), frequency);
    const int64_t units = deadline == 0 ? 0 : waitUnits(deadline, counterNow(), frequency);
    if (units <= 0) {
        return;
    }
    if (wineDelay != nullptr) {
        LARGE_INTEGER due;
        due.QuadPart = -units;
        wineDelay(FALSE, &due);
        return;
    }
    if (frameTimer != nullptr) {
        LARGE_INTEGER due;
        due.QuadPart = -units;  // relative, so that a change of the wall clock changes nothing
        if (SetWaitableTimer(frameTimer, &due, 0, nullptr, nullptr, FALSE)) {
            // A message wakes the wait early: the rules read the clock and come back, and the
            // next wait only wakes for a newer one.
            MsgWaitForMultipleObjects(1, &frameTimer, FALSE, INFINITE, QS_ALLINPUT);
            return;
        }
    }
    // Whole milliseconds, rounded down: the rules read the clock again and come back for the
    // rest, so the wait never overshoots by a tick of the system timer.
    const DWORD ms = static_cast<DWORD>(units / 10000);
    Sleep(ms > 0 ? ms : 1);
}

void waitForMessage(DWORD ms) { MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT); }
