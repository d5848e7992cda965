// libFuzzer target: the controller mapping file's caps and SDL's reading of what passes them.
// The first two bytes say how often the rest is repeated, so that small inputs reach files of
// a megabyte and ten thousand lines, on both sides of the caps.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "input/pad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t repeats = 1 + (static_cast<size_t>(data[0]) << 8 | data[1]);
    const size_t part = size - 2;
    if (part == 0 || part * repeats > CONTROLLER_FILE_MAX_BYTES + 4096) return 0;
    static std::vector<char> file;
    file.clear();
    for (size_t i = 0; i < repeats; i++) file.insert(file.end(), data + 2, data + size);
    if (controllerFileProblem(file.data(), file.size()) != nullptr) return 0;
    SDL_RWops* bytes = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
    SDL_GameControllerAddMappingsFromRW(bytes, 1);
    return 0;
}
