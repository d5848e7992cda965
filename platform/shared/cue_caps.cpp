// The cue caps on a WAV file's chunks: the declared sizes and the length in seconds.
#include "platform/shared/cue_caps.h"

#include <cstring>

#include "storage/game_files.h"

int32_t cueChunksAreSane(const uint8_t* bytes, size_t size) {
    // The size is checked before the compares, which read up to byte 12.
    if (bytes == nullptr || size < 12 || size > MAX_CUE_FILE_BYTES ||
        std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        return 0;
    }
    size_t at = 12;
    while (at + 8 <= size) {
        const uint32_t length = readLittle32(bytes + at + 4);
        // Each data chunk the walk reaches is tested by its claim, even when the file ends before
        // its body does.
        if (std::memcmp(bytes + at, "data", 4) == 0 && length > MAX_CUE_FILE_BYTES) {
            return 0;
        }
        // A chunk of 5 bytes moves the walk on by 8 + 5 + 1 = 14.
        at += 8 + static_cast<size_t>(length) + (length & 1u);  // chunks are padded to even
    }
    return 1;
}

int32_t cueFileIsSane(const uint8_t* bytes, size_t size) {
    if (!cueChunksAreSane(bytes, size)) {
        return 0;
    }
    int64_t bytesPerSecond = 0;
    // -1 means no data chunk yet, so only the first one is counted.
    int64_t dataBytes = -1;
    size_t at = 12;
    while (at + 8 <= size) {
        const uint32_t length = readLittle32(bytes + at + 4);
        const uint8_t* body = bytes + at + 8;
        const size_t room = size - at - 8;
        // Both tests are needed: length is only a claim, and room is what the file really has left
        // for the 16 bytes read here.
        if (std::memcmp(bytes + at, "fmt ", 4) == 0 && length >= 16 && room >= 16) {
            const int64_t channels = readLittle16(body + 2);
            const int64_t rate = readLittle32(body + 4);
            const int64_t sampleBits = readLittle16(body + 14);
            // Sample bits round up to whole bytes: 2 channels at 44100 Hz and 16 bits give 176400
            // bytes a second.
            bytesPerSecond = channels * rate * ((sampleBits + 7) / 8);
        } else if (std::memcmp(bytes + at, "data", 4) == 0 && dataBytes < 0) {
            dataBytes = length < room ? length : static_cast<int64_t>(room);
        }
        at += 8 + static_cast<size_t>(length) + (length & 1u);
    }
    // Compared after the walk, so the chunks' order does not matter; a missing format or data
    // chunk fails here.
    return bytesPerSecond > 0 && dataBytes > 0 && dataBytes <= MAX_CUE_SECONDS * bytesPerSecond;
}
