// Reading BMP files without SDL: rows of 1, 2, 4, 8, 16, 24 or 32 bits, palettes, bit fields,
// top-down rows and run-length rows, giving the pixels SDL's loader gives for them.
#include "platform/shared/bitmap.h"
#include "platform/shared/bitmap_header.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "storage/game_files.h"

// One colour channel of a bit-field pixel: its bits widened to eight as SDL widens them, the
// largest value to 255 and the rest in proportion, rounded down.
struct Channel {
    uint32_t mask;
    int32_t shift;
    uint32_t largest;
};

static Channel makeChannel(uint32_t mask) {
    Channel channel = {mask, 0, 0};
    if (mask != 0) {
        while (((mask >> channel.shift) & 1u) == 0) channel.shift++;
        channel.largest = mask >> channel.shift;
    }
    return channel;
}

static uint32_t widen(const Channel* channel, uint32_t pixel) {
    if (channel->largest == 0) return 0;
    return ((pixel & channel->mask) >> channel->shift) * 255u / channel->largest;
}

// The bit fields SDL's loader takes: the layouts it has a name for, with no alpha (other
// masks, and channels wider than eight bits, it refuses).
static const uint32_t KNOWN_FIELDS[][4] = {
    {16, 0x7C00u, 0x03E0u, 0x001Fu},
    {16, 0x001Fu, 0x03E0u, 0x7C00u},
    {16, 0xF800u, 0x07E0u, 0x001Fu},
    {16, 0x001Fu, 0x07E0u, 0xF800u},
    {32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu},
    {32, 0x000000FFu, 0x0000FF00u, 0x00FF0000u},
    {32, 0xFF000000u, 0x00FF0000u, 0x0000FF00u},
    {32, 0x0000FF00u, 0x00FF0000u, 0xFF000000u},
};

static int32_t fieldsAreKnown(int64_t bits, uint32_t red, uint32_t green, uint32_t blue) {
    for (const uint32_t* known : KNOWN_FIELDS) {
        if (known[0] == bits && known[1] == red && known[2] == green && known[3] == blue) return 1;
    }
    return 0;
}

constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;

// Where the next run-length index goes: positions count bytes of SDL's 8-bit picture, whose rows
// are padded to four, so that a run past a row's end lands where SDL's would.
struct RunCursor {
    int64_t pitch;
    int64_t row;
    int64_t column;
    uint8_t* indices;  // the kept corner's, keepW x keepH
    int32_t keepW;
    int32_t keepH;
};

static void putIndex(RunCursor* cursor, uint32_t index) {
    const int64_t spot = cursor->row * cursor->pitch + cursor->column++;
    if (spot < 0) return;
    const int64_t y = spot / cursor->pitch;
    const int64_t x = spot % cursor->pitch;
    if (y < cursor->keepH && x < cursor->keepW) {
        cursor->indices[y * cursor->keepW + x] = static_cast<uint8_t>(index);
    }
}

// Run-length rows into the palette indices of the kept corner (all 0 before). As in SDL's loader
// the rows run bottom-up whatever the header says, a run that goes past a row's end goes on into
// the row below it in the picture, and anything outside the picture is dropped. Returns 0 when
// the data ends before the end-of-picture mark.
static int32_t readRunLengths(const uint8_t* data, size_t size, int32_t fourBits, int32_t width,
                              int32_t height, uint8_t* indices, int32_t keepW, int32_t keepH) {
    RunCursor cursor = {(int64_t{width} + 3) / 4 * 4, height - 1, 0, indices, keepW, keepH};
    size_t at = 0;
    for (;;) {
        if (at + 2 > size) return 0;
        uint32_t count = data[at];
        const uint32_t value = data[at + 1];
        at += 2;
        if (count != 0) {  // a run of one index, or of two alternating nibbles
            for (uint32_t i = 0; i < count; i++) {
                putIndex(&cursor, fourBits ? (i % 2 == 0 ? value >> 4 : value & 0x0Fu) : value);
            }
            continue;
        }
        if (value == 0) {  // end of the row
            cursor.column = 0;
            cursor.row--;
        } else if (value == 1) {  // end of the picture
            return 1;
        } else if (value == 2) {  // a move right and up
            if (at + 2 > size) return 0;
            cursor.column += data[at];
            cursor.row -= data[at + 1];
            at += 2;
        } else {  // value indices stored as they are, padded to two bytes
            count = value;
            const size_t bytes = fourBits ? (count + 1) / 2 : count;
            for (uint32_t i = 0; i < count; i++) {
                const size_t byte = at + (fourBits ? i / 2 : i);
                if (byte >= size) return 0;
                const uint32_t pair = data[byte];
                putIndex(&cursor, fourBits ? (i % 2 == 0 ? pair >> 4 : pair & 0x0Fu) : pair);
            }
            at += bytes + (bytes & 1u);
            if (at > size) return 0;
        }
    }
}

// Decodes the kept corner of the picture in bytes; *out owns it afterwards.
static int32_t decodeBitmap(const uint8_t* bytes, size_t size, Bitmap* out) {
    BitmapHeader header;
    if (!bitmapHeaderIsSane(bytes, size < BITMAP_HEAD_SIZE ? size : BITMAP_HEAD_SIZE,
                            static_cast<int64_t>(size)) ||
        !parseBitmapHeader(bytes, size, &header)) {
        return 0;
    }
    const int64_t bits = header.bits;
    const int32_t indexed = bits == 1 || bits == 2 || bits == 4 || bits == 8;
    if (!indexed && bits != 16 && bits != 24 && bits != 32) {
        return 0;  // 15-bit rows and other depths are not a BMP's
    }
    const int32_t runLengths = (header.compression == BI_RLE8 && bits == 8) ||
                               (header.compression == BI_RLE4 && bits == 4);
    if (header.compression != BI_RGB && !runLengths &&
        !(header.compression == BI_BITFIELDS && (bits == 16 || bits == 32))) {
        return 0;
    }
    // Where the palette or the bit fields start: right after the info header.
    const size_t infoEnd = 14 + size_t{header.infoSize};
    Channel red, green, blue;
    if (header.compression == BI_BITFIELDS) {
        // The masks follow a 40-byte header, or sit inside a longer one at the same place.
        if (header.infoSize == 64 || header.infoSize < 40 || size < 14 + 40 + 12) {
            return 0;
        }
        const uint32_t masks[3] = {readLittle32(bytes + 54), readLittle32(bytes + 58),
                                   readLittle32(bytes + 62)};
        if (!fieldsAreKnown(bits, masks[0], masks[1], masks[2])) {
            return 0;
        }
        red = makeChannel(masks[0]);
        green = makeChannel(masks[1]);
        blue = makeChannel(masks[2]);
    } else if (bits == 16) {
        red = makeChannel(0x7C00u);
        green = makeChannel(0x03E0u);
        blue = makeChannel(0x001Fu);
    } else {
        red = makeChannel(0x00FF0000u);
        green = makeChannel(0x0000FF00u);
        blue = makeChannel(0x000000FFu);
    }
    uint32_t palette[256];
    uint32_t colours = 0;
    if (indexed) {
        // A palette entry the file is too short to hold reads white, as in SDL's fresh palette.
        colours = header.colours == 0 || header.colours > 256u ? 256u : header.colours;
        const size_t entry = header.infoSize == 12 ? 3 : 4;
        for (uint32_t i = 0; i < 256u; i++) {
            const size_t at = infoEnd + i * entry;
            palette[i] = at + 3 <= size ? uint32_t{bytes[at + 2]} << 16 |
                                              uint32_t{bytes[at + 1]} << 8 | bytes[at]
                                        : PIXEL_WHITE;
        }
    }
    const int32_t width = static_cast<int32_t>(header.width);
    const int32_t height = static_cast<int32_t>(header.height);
    const int32_t keepW = width < BITMAP_KEEP_SIDE ? width : BITMAP_KEEP_SIDE;
    const int32_t keepH = height < BITMAP_KEEP_SIDE ? height : BITMAP_KEEP_SIDE;
    const int64_t rowBytes = bitmapRowBytes(&header);
    uint32_t* pixels =
        static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * static_cast<size_t>(keepW * keepH)));
    if (pixels == nullptr) {
        return 0;
    }
    if (runLengths) {
        uint8_t* indices =
            static_cast<uint8_t*>(std::calloc(static_cast<size_t>(keepW * keepH), 1));
        const int32_t read = indices != nullptr && header.pixelsAt < size &&
                             readRunLengths(bytes + header.pixelsAt, size - header.pixelsAt,
                                            bits == 4, width, height, indices, keepW, keepH);
        for (int32_t i = 0; read && i < keepW * keepH; i++) {
            pixels[i] = palette[indices[i]];
        }
        std::free(indices);
        if (!read) {
            std::free(pixels);
            return 0;
        }
        out->surface = Surface{pixels, keepW, keepH, keepW};
        out->owner = pixels;
        return 1;
    }
    // An index outside the palette the header claims fails the whole picture, as in SDL's
    // loader: then every pixel is looked at, kept or not.
    const int32_t checkAll = indexed && colours < 256u;
    const int32_t rows = checkAll ? height : keepH;
    const int32_t columns = checkAll ? width : keepW;
    for (int32_t y = 0; y < rows; y++) {
        const int64_t stored = header.topDown ? y : height - 1 - y;
        const uint8_t* row = bytes + header.pixelsAt + stored * rowBytes;
        for (int32_t x = 0; x < columns; x++) {
            uint32_t value = 0;
            if (indexed) {
                const int64_t bit = x * bits;
                const uint32_t index =
                    (uint32_t{row[bit / 8]} >> (8 - bits - bit % 8)) & ((1u << bits) - 1u);
                if (index >= colours) {
                    std::free(pixels);
                    return 0;
                }
                value = palette[index];
            } else {
                const uint8_t* at = row + x * (bits / 8);
                const uint32_t raw =
                    bits == 16   ? readLittle16(at)
                    : bits == 24 ? uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16
                                 : readLittle32(at);
                value = widen(&red, raw) << 16 | widen(&green, raw) << 8 | widen(&blue, raw);
            }
            if (y < keepH && x < keepW) {
                pixels[y * keepW + x] = value;
            }
        }
    }
    out->surface = Surface{pixels, keepW, keepH, keepW};
    out->owner = pixels;
    return 1;
}

int32_t readBitmapMemory(const void* bytes, int32_t size, Bitmap* out) {
    if (out == nullptr) {
        return 0;
    }
    clearBitmap(out);
    if (bytes == nullptr || size <= 0) {
        return 0;
    }
    return decodeBitmap(static_cast<const uint8_t*>(bytes), static_cast<size_t>(size), out);
}

int32_t readBitmapFile(const char* name, Bitmap* out) {
    int fd = -1;
    int64_t size = 0;
    if (!openBitmapFile(name, out, &fd, &size)) {
        return 0;
    }
    uint8_t head[BITMAP_HEAD_SIZE];
    size_t got = 0;
    int32_t ok = 0;
    if (readFully(fd, head, sizeof head, &got) && bitmapHeaderIsSane(head, got, size)) {
        // Only what the rows need is read: the caps bound it, however long the file is.
        BitmapHeader header;
        parseBitmapHeader(head, got, &header);
        const int64_t needed = int64_t{header.pixelsAt} + bitmapRowBytes(&header) * header.height;
        const size_t length = static_cast<size_t>(needed < size ? needed : size);
        uint8_t* bytes = static_cast<uint8_t*>(std::malloc(length > got ? length : got));
        if (bytes != nullptr && length > got) {
            std::memcpy(bytes, head, got);
            size_t rest = 0;
            if (readFully(fd, bytes + got, length - got, &rest) && got + rest == length) {
                ok = decodeBitmap(bytes, length, out);
            }
        }
        std::free(bytes);
    }
    close(fd);
    return ok;
}

void freeBitmap(Bitmap* bitmap) {
    if (bitmap == nullptr) {
        return;
    }
    std::free(bitmap->owner);
    clearBitmap(bitmap);
}
