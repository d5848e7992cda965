// The simulator's frames written on a few worker threads: the ticks go on while earlier
// pictures are compressed, and a failure is reported as if the frames had been written in turn.
#pragma once
#include <cstddef>
#include <cstdint>

#include "draw/raster.h"

constexpr size_t FRAME_PATH_SIZE = 4096;

// What finishFrames reports of the first frame, in queue order, that could not be written.
struct FrameFailure {
    char path[FRAME_PATH_SIZE];
    char reason[128];  // the system's reason, or what else was wrong
    size_t traceMark;  // the caller's mark given with it (where its tick's trace line starts)
};

// Starts the writers; before the first queueFrame.
void startFrameWriters();
// Queues picture as a PNG file at path (shorter than FRAME_PATH_SIZE); the pixels are copied,
// so the caller may draw on at once. At most 256 wide and 256 + STRIP_WINDOW_ROWS tall: the
// rest is cut off. Waits while every slot is taken.
void queueFrame(const char* path, const Surface* picture, size_t traceMark);
// Waits until every queued frame is written. Returns 1 when all were; otherwise 0 with the
// first failure in *failure, and the frames queued after it are not written (some may have
// been already). Once it has reported a failure, the next call returns 1.
int32_t finishFrames(FrameFailure* failure);
