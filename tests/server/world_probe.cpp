// The window's world-table sender on its own, for the client tests:
//   world_probe URL QUEUE_DIR [INITIALS RECORDING]
// starts the sender on the queue (queueing the recording first when given), waits for the first
// notice (30 s at most), prints it and how many games are still queued.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/sdl/sdl_world.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: world_probe URL QUEUE_DIR [INITIALS RECORDING]\n");
        return 2;
    }
    if (!worldStart(argv[1], argv[2])) return 1;
    if (argc == 5) {
        std::ifstream file(argv[4], std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        if (!worldQueueGame(argv[3], bytes.data(), bytes.size())) return 1;
    }
    char notice[WORLD_NOTICE_SIZE] = "";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!worldTakeNotice(notice, sizeof notice) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf("%s\nqueued %d\n", notice, worldQueued());
    worldStop();
    return 0;
}
