// karvold-assets: the game's files from the text sources in assets/src; same sources, same bytes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/assets/palette.h"
#include "tools/assets/sheet.h"
#include "tools/assets/source.h"
#include "tools/assets/synth.h"
#include "tools/assets/title.h"
#include "tools/assets/writers.h"

// Builds the game's pictures, sounds and include files in two passes. loadSources parses the text
// sources into global tables such as the palette, the sheet, the icon and the sounds, and
// writeFiles then turns those tables into BMP, WAV, PNG and include files. The tables are the only
// link between the passes, so loading must finish first. The helpers return nonzero on success,
// and the first zero ends the run with exit code 1.
static const char* const SPRITE_FILES[] = {"player.txt", "enemies.txt", "blast.txt", "shot.txt"};

// Reads dir/name and hands it to parse.
static int32_t load(const std::string& dir, const char* name, int32_t (*parse)(const Source*)) {
    // src ends with this call, so a parser must copy whatever it keeps from the lines.
    Source src;
    return readSource(dir, name, &src) && parse(&src);
}

static int32_t loadSources(const std::string& dir) {
    clearSheet();
    // The palette has to come before the grids, because parseSprites and the icon parsers look
    // their characters up in it.
    if (!load(dir, "palette.txt", parsePalette)) return 0;
    // These files share one sheet, so a cell can clash by name or by pixels with one from an
    // earlier file.
    for (const char* name : SPRITE_FILES)
        if (!load(dir, name, parseSprites)) return 0;
    return load(dir, "font.txt", parseFont) && load(dir, "title.txt", parseTitle) &&
           load(dir, "icon.txt", parseIcon) && load(dir, "icon16.txt", parseSmallIcon) &&
           load(dir, "sounds.txt", parseSounds);
}

// The desktop's icons, with alpha: OUT_DIR/icons/NNxNN/karvold.png for each size.
static int32_t writeIcons(const std::string& outDir) {
    // One buffer serves every size and is packed with a row stride of size, not of
    // LARGEST_ICON_SIZE.
    static uint32_t argb[LARGEST_ICON_SIZE * LARGEST_ICON_SIZE];
    std::string dir = outDir + "/icons";
    if (!makeFolder(dir)) return 0;
    for (int32_t size : ICON_SIZES) {
        std::string sized = dir + "/" + std::to_string(size) + "x" + std::to_string(size);
        iconAtSize(size, argb);
        if (!makeFolder(sized) || !writePicturePng(sized + "/karvold.png", argb, size, size, 1))
            return 0;
    }
    return 1;
}

// The browser page's icons for an installed page (its manifest's 192 and 512): the icon's grid
// by nearest neighbour on the page's black, OUT_DIR/web/icon-NNN.png.
static int32_t writeWebIcons(const std::string& outDir) {
    // Both are multiples of the 32-pixel grid (192 / 32 = 6, 512 / 32 = 16), so grid pixels become
    // whole square blocks. A larger size here needs a larger argb too.
    static const int32_t SIZES[] = {192, 512};
    static uint32_t argb[512 * 512];
    std::string dir = outDir + "/web";
    if (!makeFolder(dir)) return 0;
    for (int32_t size : SIZES) {
        iconAtSize(size, argb);
        if (!writePicturePng(dir + "/icon-" + std::to_string(size) + ".png", argb, size, size, 0))
            return 0;
    }
    return 1;
}

static int32_t writeFiles(const std::string& outDir, const std::string& iconInclude,
                          const std::string& fontInclude) {
    if (!writeBmp(outDir + "/karv.bmp", &sheetPixels[0][0], SHEET_WIDTH, SHEET_HEIGHT)) return 0;
    if (!writeBmp(outDir + "/karv_t.bmp", &titlePixels[0][0], TITLE_SIZE, TITLE_SIZE)) return 0;
    for (int32_t k = 0; k < soundCount; ++k) {
        std::vector<int16_t> pcm;
        // A zero result stops the run here, and the files written before it stay on disk.
        if (!synthSound(&sounds[k], &pcm)) {
            std::fprintf(stderr, "karvold-assets: %s is silent\n", sounds[k].file);
            return 0;
        }
        if (!writeWav(outDir + "/" + sounds[k].file, pcm, SAMPLE_RATE)) return 0;
    }
    if (!writePicturePng(outDir + "/karvold.png", &iconPixels[0][0], ICON_SIZE, ICON_SIZE, 0) ||
        !writeIcons(outDir) || !writeWebIcons(outDir))
        return 0;
    return writeIconInclude(iconInclude, &iconPixels[0][0], &iconOpaque[0][0], ICON_SIZE) &&
           writeStatusFontInclude(fontInclude);
}

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr,
                     "usage: karvold-assets SRC_DIR OUT_DIR [ICON_INCLUDE [FONT_INCLUDE]]\n");
        return 2;
    }
    std::string outDir = argv[2];
    // For "out/icon_pixels.inc" the font's path below keeps "out/". With no slash, find_last_of
    // gives npos, npos + 1 wraps to 0, and the font's include lands in the current folder.
    std::string iconInclude = argc >= 4 ? argv[3] : outDir + "/icon_pixels.inc";
    // The font's include goes beside the icon's unless named.
    std::string fontInclude =
        argc == 5 ? argv[4]
                  : iconInclude.substr(0, iconInclude.find_last_of('/') + 1) + "status_font.inc";
    if (!loadSources(argv[1]) || !writeFiles(outDir, iconInclude, fontInclude)) return 1;
    return 0;
}
