// The files the tool writes: BMP, WAV, PNG and generated C++ includes, each whole or not at all.
#include "tools/assets/writers.h"

#include <sys/stat.h>

#include <cstdio>

#include "draw/png.h"
#include "draw/raster.h"
#include "tools/assets/title.h"

static void put16(std::vector<uint8_t>* b, uint32_t v) {
    b->push_back(static_cast<uint8_t>(v & 0xFFu));
    b->push_back(static_cast<uint8_t>((v >> 8) & 0xFFu));
}

static void put32(std::vector<uint8_t>* b, uint32_t v) {
    put16(b, v & 0xFFFFu);
    put16(b, v >> 16);
}

static int32_t cannotWrite(const std::string& temp, const std::string& path) {
    std::remove(temp.c_str());
    std::fprintf(stderr, "karvold-assets: cannot write %s\n", path.c_str());
    return 0;
}

int32_t writeWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "karvold-assets: cannot write %s\n", temp.c_str());
        return 0;
    }
    size_t written = std::fwrite(bytes.data(), 1, bytes.size(), f);
    int32_t closed = std::fclose(f) == 0;
    if (written != bytes.size() || !closed || std::rename(temp.c_str(), path.c_str()) != 0)
        return cannotWrite(temp, path);
    return 1;
}

int32_t writeBmp(const std::string& path, const uint32_t* pixels, int32_t width, int32_t height) {
    uint32_t rowBytes = (static_cast<uint32_t>(width) * 3u + 3u) & ~3u;
    uint32_t imageBytes = rowBytes * static_cast<uint32_t>(height);
    std::vector<uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    put32(&b, 54u + imageBytes);
    put32(&b, 0);
    put32(&b, 54);
    put32(&b, 40);
    put32(&b, static_cast<uint32_t>(width));
    put32(&b, static_cast<uint32_t>(height));
    put16(&b, 1);
    put16(&b, 24);
    put32(&b, 0);
    put32(&b, imageBytes);
    put32(&b, 2835);  // 72 dpi
    put32(&b, 2835);
    put32(&b, 0);
    put32(&b, 0);
    for (int32_t y = height - 1; y >= 0; --y) {
        size_t rowStart = b.size();
        for (int32_t x = 0; x < width; ++x) {
            uint32_t p = pixels[y * width + x];
            b.push_back(static_cast<uint8_t>(p & 0xFFu));
            b.push_back(static_cast<uint8_t>((p >> 8) & 0xFFu));
            b.push_back(static_cast<uint8_t>((p >> 16) & 0xFFu));
        }
        while (b.size() - rowStart < rowBytes) b.push_back(0);
    }
    return writeWhole(path, b);
}

// A chunk's four-letter name.
static void putTag(std::vector<uint8_t>* b, const char* tag) {
    for (int32_t i = 0; i < 4; i++) b->push_back(static_cast<uint8_t>(tag[i]));
}

int32_t writeWav(const std::string& path, const std::vector<int16_t>& pcm, int32_t sampleRate) {
    uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
    uint32_t rate = static_cast<uint32_t>(sampleRate);
    std::vector<uint8_t> b;
    b.reserve(44u + dataBytes);
    putTag(&b, "RIFF");
    put32(&b, 36u + dataBytes);
    putTag(&b, "WAVE");
    putTag(&b, "fmt ");
    put32(&b, 16);
    put16(&b, 1);  // PCM
    put16(&b, 1);  // mono
    put32(&b, rate);
    put32(&b, rate * 2);
    put16(&b, 2);
    put16(&b, 16);
    putTag(&b, "data");
    put32(&b, dataBytes);
    for (int16_t v : pcm) put16(&b, static_cast<uint16_t>(v));
    return writeWhole(path, b);
}

int32_t writePicturePng(const std::string& path, uint32_t* pixels, int32_t width, int32_t height,
                        int32_t withAlpha) {
    std::string temp = path + ".tmp";
    Surface s = {pixels, width, height, width};
    int32_t written = withAlpha ? writePngWithAlpha(temp.c_str(), &s) : writePng(temp.c_str(), &s);
    if (!written || std::rename(temp.c_str(), path.c_str()) != 0) return cannotWrite(temp, path);
    return 1;
}

int32_t makeFolder(const std::string& path) {
    struct stat st;
    if (mkdir(path.c_str(), 0777) == 0 || (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        return 1;
    std::fprintf(stderr, "karvold-assets: cannot make the folder %s\n", path.c_str());
    return 0;
}

int32_t writeIconInclude(const std::string& path, const uint32_t* pixels, const int32_t* opaque,
                         int32_t size) {
    char line[320];
    std::snprintf(line, sizeof line,
                  "// The window icon, %d x %d in 0xAARRGGBB (alpha 0 where transparent); made by "
                  "karvold-assets\n"
                  "// from assets/src/icon.txt. Do not edit.\n"
                  "static const uint32_t ICON_PIXELS[%d * %d] = {\n",
                  size, size, size, size);
    std::string text = line;
    char word[16];
    for (int32_t y = 0; y < size; ++y) {
        text += "   ";
        for (int32_t x = 0; x < size; ++x) {
            int32_t k = y * size + x;
            uint32_t argb = opaque[k] ? 0xFF000000u | pixels[k] : 0u;
            std::snprintf(word, sizeof word, " 0x%08Xu,", argb);
            text += word;
        }
        text += "\n";
    }
    text += "};\n";
    return writeWhole(path, std::vector<uint8_t>(text.begin(), text.end()));
}

int32_t writeStatusFontInclude(const std::string& path) {
    int32_t width = statusGlyphWidth();
    char line[400];
    std::string text =
        "// The status line's pixel font, made by karvold-assets from assets/src/font.txt. Do not "
        "edit.\n"
        "// STATUS_FONT[c - STATUS_FONT_FIRST][row] is ASCII c (32..126), STATUS_FONT_HEIGHT rows "
        "from the top,\n"
        "// each a mask of STATUS_FONT_WIDTH bits: column x (0 = left) is bit "
        "(STATUS_FONT_WIDTH - 1 - x).\n"
        "// Glyphs narrower than the cell are centred in it, so text is drawn monospaced, "
        "STATUS_FONT_ADVANCE\n"
        "// pixels from one character to the next. Lowercase letters without a glyph of their own "
        "use the\n"
        "// uppercase one; characters without a glyph are blank. Needs <cstdint>.\n";
    std::snprintf(line, sizeof line,
                  "constexpr int32_t STATUS_FONT_FIRST = 32;\n"
                  "constexpr int32_t STATUS_FONT_LAST = 126;\n"
                  "constexpr int32_t STATUS_FONT_WIDTH = %d;\n"
                  "constexpr int32_t STATUS_FONT_HEIGHT = %d;\n"
                  "constexpr int32_t STATUS_FONT_ADVANCE = %d;\n"
                  "static const uint8_t STATUS_FONT[95][%d] = {\n",
                  width, GLYPH_HEIGHT, width + 1, GLYPH_HEIGHT);
    text += line;
    for (int32_t c = 32; c <= 126; ++c) {
        uint8_t rows[GLYPH_HEIGHT];
        statusGlyphRows(c, rows);
        text += "    {";
        for (int32_t y = 0; y < GLYPH_HEIGHT; ++y) {
            std::snprintf(line, sizeof line, "%s0x%02X", y > 0 ? ", " : "", rows[y]);
            text += line;
        }
        if (c == '\\')
            std::snprintf(line, sizeof line, "},  // backslash\n");
        else
            std::snprintf(line, sizeof line, "},  // '%c'\n", static_cast<char>(c));
        text += line;
    }
    text += "};\n";
    return writeWhole(path, std::vector<uint8_t>(text.begin(), text.end()));
}
