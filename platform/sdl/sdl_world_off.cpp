// The world table's sender where the game is built without libcurl: nothing is ever sent.
#include <cstdio>

#include "platform/sdl/sdl_world.h"

int32_t worldStart(const char*, const char*) {
    std::fprintf(stderr, "karvold: this build cannot send games to a world table (no libcurl)\n");
    return 0;
}
int32_t worldQueueGame(const char*, const char*, size_t) { return 0; }
int32_t worldTakeNotice(char*, size_t) { return 0; }
int32_t worldQueued() { return 0; }
void worldStop() {}
