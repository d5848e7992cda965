// The high-score file: four bytes, least significant first, replaced atomically on save.
#include "storage/hiscore.h"

#include <unistd.h>

#include <cstdio>

#include "storage/file_ops.h"

static const char HISCORE_FILE[] = "karv_s.dat";
// One fixed name, so that a run killed before its rename leaves nothing the next save does not
// overwrite and clear away.
static const char TEMPORARY_FILE[] = "karv_s.dat.tmp";

int32_t loadHiScore() {
    FILE* file = std::fopen(HISCORE_FILE, "rb");
    if (file == nullptr) {
        return 0;
    }
    unsigned char bytes[4];
    size_t got = std::fread(bytes, sizeof bytes, 1, file);
    std::fclose(file);
    if (got != 1) {
        return 0;  // fewer than four bytes
    }
    uint32_t value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                     static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return static_cast<int32_t>(value);
}

int32_t saveHiScore(int32_t value) {
    // A file that is there but may not be written keeps its value, as it would if it were
    // opened for writing in place.
    if (access(HISCORE_FILE, F_OK) == 0 && access(HISCORE_FILE, W_OK) != 0) {
        return 0;
    }
    uint32_t bits = static_cast<uint32_t>(value);
    unsigned char bytes[4] = {
        static_cast<unsigned char>(bits & 0xFFu),
        static_cast<unsigned char>((bits >> 8) & 0xFFu),
        static_cast<unsigned char>((bits >> 16) & 0xFFu),
        static_cast<unsigned char>((bits >> 24) & 0xFFu),
    };
    int fd = -1;
    if (!fileCreate(TEMPORARY_FILE, &fd)) {
        return 0;  // the directory is not writable
    }
    // The old file is touched only by the rename, so a failure anywhere before it leaves the
    // old value in place; the temporary file is always removed.
    int32_t written = fileWriteAll(fd, bytes, sizeof bytes) && fileSync(fd);
    int32_t closed = fileClose(fd);
    if (written && closed && fileRename(TEMPORARY_FILE, HISCORE_FILE)) {
        return 1;
    }
    fileRemove(TEMPORARY_FILE);
    return 0;
}
