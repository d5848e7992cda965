// The caps of every BMP loader: the header's sizes and, for plain rows, the file's length.
#include "platform/shared/bitmap.h"
#include "platform/shared/bitmap_header.h"
#include "storage/game_files.h"

// Reads the sizes out of the first got bytes; 0 when they are not a BMP's.
int32_t parseBitmapHeader(const uint8_t* head, size_t got, BitmapHeader* header) {
    // The length is tested first, so head is not read when it is too short: 18 bytes end just
    // after infoSize (14 + 4).
    if (got < 18 || head[0] != 'B' || head[1] != 'M') {
        return 0;
    }
    *header = BitmapHeader{};
    header->pixelsAt = readLittle32(head + 10);
    header->infoSize = readLittle32(head + 14);
    header->compression = BI_RGB;
    if (header->infoSize == 12) {  // the old OS/2 header has 16-bit sizes
        if (got < 26) {
            return 0;
        }
        // The signed cast keeps a negative height negative, so the flip below handles both kinds
        // of header.
        header->width = static_cast<int16_t>(readLittle16(head + 18));
        header->height = static_cast<int16_t>(readLittle16(head + 20));
        header->bits = readLittle16(head + 24);
    } else {
        if (got < 34) {
            return 0;
        }
        header->width = static_cast<int32_t>(readLittle32(head + 18));
        header->height = static_cast<int32_t>(readLittle32(head + 22));
        header->bits = readLittle16(head + 28);
        header->compression = readLittle32(head + 30);
        // A caller that passes only BITMAP_HEAD_SIZE bytes leaves colours at 0.
        if (got >= 50) {
            header->colours = readLittle32(head + 46);
        }
    }
    // Height is 64-bit, so even the lowest 32-bit value can be negated; the side cap then refuses
    // it.
    if (header->height < 0) {
        header->height = -header->height;
        header->topDown = 1;
    }
    return 1;
}

int64_t bitmapRowBytes(const BitmapHeader* header) {
    // Rounds the row's bits up to whole 32-bit words: 3 pixels of 24 bits give (72 + 31) / 32 = 3
    // words, 12 bytes.
    return (header->width * header->bits + 31) / 32 * 4;
}

int32_t bitmapHeaderIsSane(const uint8_t* head, size_t got, int64_t fileSize) {
    BitmapHeader header;
    if (!parseBitmapHeader(head, got, &header)) {
        return 0;
    }
    // This comes before the length sum below, which needs positive sides and stays small with
    // capped ones.
    if (header.width <= 0 || header.height <= 0 || header.width > BITMAP_MAX_SIDE ||
        header.height > BITMAP_MAX_SIDE) {
        return 0;
    }
    // The sizes alone do not tell how long compressed rows are, so those skip the length test.
    if (fileSize >= 0 && (header.compression == BI_RGB || header.compression == BI_BITFIELDS)) {
        if (int64_t{header.pixelsAt} + bitmapRowBytes(&header) * header.height > fileSize) {
            return 0;
        }
    }
    return 1;
}

void clearBitmap(Bitmap* out) {
    out->surface = Surface{nullptr, 0, 0, 0};
    out->owner = nullptr;
}

int32_t openBitmapFile(const char* name, Bitmap* out, int* fd, int64_t* size) {
    if (out == nullptr) {
        return 0;
    }
    // Emptied before the open, so that a failed open leaves nothing stale in *out.
    clearBitmap(out);
    return openGameFile(name, fd, size) == GAME_FILE_OPEN;
}
