// Masked sprites, the shield disc, the order of a frame's drawing and the picture copy.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "draw/frame.h"
#include "game/platform.h"
#include "game/pools.h"
#include "platform/headless/headless.h"

namespace {

// Neither black nor white, and its red of 0x34 differs from the 0x80 in every cellPixel colour, so
// an untouched pixel cannot be mistaken for a drawn one.
constexpr uint32_t BACKGROUND = 0x00345678u;

// A colour half where every pixel names its own sheet position, over an all-black (opaque)
// mask half: a drawn pixel tells exactly which cell and which offset it came from.
constexpr uint32_t cellPixel(int32_t sx, int32_t sy) {
    // Sheet position (15, 29) becomes 0x00801D0F. Both coordinates have to stay below 256 to
    // remain in their own channels.
    return 0x00800000u | static_cast<uint32_t>(sy) << 8 | static_cast<uint32_t>(sx);
}

// Points the global back buffer and sprite sheet at vectors owned by the fixture, so a test can
// call the drawing functions and read the result directly. Tests with a table call SetUp again for
// each case to start from a clean buffer.
class DrawTest : public testing::Test {
protected:
    std::vector<uint32_t> back;
    std::vector<uint32_t> sheet;

    // Resets the buffer, the sheet, the player and the pools, but not calmFlashes: a test that
    // sets it has to put it back itself.
    void SetUp() override {
        back.assign(256 * 256, BACKGROUND);
        backBuffer = Surface{back.data(), 256, 256, 256};
        useSheet(96, 256);
        player = Actor{};
        for (Actor& a : shots) a = Actor{};
        for (Actor& a : enemies) a = Actor{};
        for (Actor& a : blasts) a = Actor{};
        // -1 means that no slot is in use, so drawFrame shows the player alone until a test raises
        // a top index.
        shotTop = enemyTop = blastTop = -1;
        player.x = 200;
        player.y = 200;
    }
    // The vectors die with the fixture, so the globals must not keep pointing at them.
    void TearDown() override {
        backBuffer = Surface{nullptr, 0, 0, 0};
        spriteSheet = Surface{nullptr, 0, 0, 0};
    }
    // Replaces the sheet with one of another size. Rows from MASK_OFFSET down are the mask, and
    // zero there is opaque. Has to follow SetUp, which goes back to 96 x 256.
    void useSheet(int32_t w, int32_t h) {
        sheet.assign(static_cast<size_t>(w * h), 0);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                sheet[static_cast<size_t>(y * w + x)] = y < MASK_OFFSET ? cellPixel(x, y) : 0;
            }
        }
        spriteSheet = Surface{sheet.data(), w, h, w};
    }
    // No range check: both coordinates have to be within 0 to 255.
    uint32_t px(int32_t x, int32_t y) const { return back[static_cast<size_t>(y * 256 + x)]; }
    int32_t countNot(uint32_t value) const {
        int32_t n = 0;
        for (uint32_t p : back) n += p != value;
        return n;
    }
};

// One mask and one colour fill a whole cell, so a single expected value covers every drawn pixel.
struct MaskCase {
    const char* name;
    uint32_t mask, colour, expected;
};

TEST_F(DrawTest, SpriteIsBackgroundAndMaskThenXorColour) {
    // The rule is (background & mask) ^ colour. For the grey mask, 0x00345678 & 0x00F0F000 is
    // 0x00305000, and the XOR with 0x00000A0B gives 0x00305A0B.
    const MaskCase cases[] = {
        {"white mask, black colour: background", PIXEL_WHITE, PIXEL_BLACK, BACKGROUND},
        {"black mask, black colour: black", PIXEL_BLACK, PIXEL_BLACK, PIXEL_BLACK},
        {"black mask, colour: colour", PIXEL_BLACK, 0x00C0FFEEu, 0x00C0FFEEu},
        {"white mask, colour: background xor colour", PIXEL_WHITE, 0x000F0F0Fu,
         BACKGROUND ^ 0x000F0F0Fu},
        {"grey mask mixes bit by bit", 0x00F0F000u, 0x00000A0Bu,
         (BACKGROUND & 0x00F0F000u) ^ 0x00000A0Bu},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The smallest sheet that holds one 8 x 8 cell: colour in rows 0 to 7, mask in the 8 rows
        // from MASK_OFFSET.
        std::vector<uint32_t> small(8 * 136, 0);
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                small[static_cast<size_t>(y * 8 + x)] = c.colour;
                small[static_cast<size_t>((y + MASK_OFFSET) * 8 + x)] = c.mask;
            }
        }
        spriteSheet = Surface{small.data(), 8, 136, 8};
        drawSprite(10, 20, 8, 8, 0, 0);
        // The area checked is two pixels wider than the sprite on each side, so a sprite that is
        // shifted or too large fails as well.
        for (int32_t y = 18; y < 30; ++y) {
            for (int32_t x = 8; x < 20; ++x) {
                const bool in = x >= 10 && x < 18 && y >= 20 && y < 28;
                ASSERT_EQ(px(x, y), in ? c.expected : BACKGROUND) << x << "," << y;
            }
        }
    }
}

struct ClipCase {
    int32_t x, y;
};

// A sprite cut at the buffer's edge shows exactly the part of the whole sprite that lies inside.
TEST_F(DrawTest, SpriteIsCutAtEveryEdge) {
    // With a 24-pixel sprite, -23 and 255 leave one row or column visible, -24 and 256 leave none,
    // and 232 is the last position that fits whole. The extreme values catch a position sum that
    // overflows 32 bits.
    const ClipCase cases[] = {{-10, 50},  {50, -10},  {240, 50},  {50, 240},
                              {-23, -23}, {255, 255}, {-24, 50},  {256, 50},
                              {50, -24},  {50, 256},  {-1000, 9}, {INT32_MIN, INT32_MAX},
                              {0, 0},     {232, 232}};
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        SetUp();
        drawSprite(c.x, c.y, 24, 24, 24, 48);
        int32_t drawn = 0;
        for (int32_t y = 0; y < 256; ++y) {
            for (int32_t x = 0; x < 256; ++x) {
                // 64 bits, because subtracting INT32_MIN from a coordinate does not fit in 32.
                const int64_t ox = int64_t{x} - c.x, oy = int64_t{y} - c.y;
                const bool in = ox >= 0 && oy >= 0 && ox < 24 && oy < 24;
                const uint32_t expected =
                    in ? cellPixel(24 + static_cast<int32_t>(ox), 48 + static_cast<int32_t>(oy))
                       : BACKGROUND;
                ASSERT_EQ(px(x, y), expected) << x << "," << y;
                drawn += in;
            }
        }
        // No cell colour equals the background, so the changed pixels can be counted: at (-10, 50)
        // it is 14 * 24 = 336, at (-23, -23) just one.
        EXPECT_EQ(countNot(BACKGROUND), drawn);
    }
}

struct SheetCase {
    const char* name;
    int32_t w, h;
    int32_t sx, sy, size;
    bool draws;
};

// Cells that do not lie wholly inside the sheet draw nothing; ASan watches the sheet's edges.
TEST_F(DrawTest, CellsOutsideASmallSheetDrawNothing) {
    // The mask has to fit as well as the colour. The last blast cell starts at row 96, so its mask
    // ends at 96 + 24 + 128 = 248: a sheet of 248 rows draws it and one of 247 does not.
    const SheetCase cases[] = {
        {"30x140: player frame 0 mask runs out", 30, 140, 0, 0, 24, false},
        {"30x140: shot mask runs out", 30, 140, 24, 120, 8, false},
        {"30x160: player frame 0 fits", 30, 160, 0, 0, 24, true},
        {"30x160: player frame 1 runs past x 30", 30, 160, 24, 0, 24, false},
        {"30x256: 8x8 cell at x 16 fits", 30, 256, 16, 120, 8, true},
        {"30x256: shot at x 24 runs past x 30", 30, 256, 24, 120, 8, false},
        {"96x247: blast mask one row short", 96, 247, 72, 96, 24, false},
        {"96x248: last blast fits", 96, 248, 72, 96, 24, true},
        {"negative source x", 96, 256, -8, 0, 24, false},
        {"negative source y", 96, 256, 0, -1, 24, false},
    };
    for (const SheetCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        useSheet(c.w, c.h);
        drawSprite(100, 100, c.size, c.size, c.sx, c.sy);
        if (c.draws) {
            // Two opposite corners are enough to show the right cell at the right place and in its
            // full size.
            EXPECT_EQ(px(100, 100), cellPixel(c.sx, c.sy));
            EXPECT_EQ(px(100 + c.size - 1, 100 + c.size - 1),
                      cellPixel(c.sx + c.size - 1, c.sy + c.size - 1));
        } else {
            // A cell that only partly fits is left out completely, not cut as it would be at the
            // buffer's edge.
            EXPECT_EQ(countNot(BACKGROUND), 0);
        }
    }
}

TEST_F(DrawTest, ShieldIsWhiteDiscWithBlackRimOverItsBox) {
    // A large and a small radius. The box runs from centre - r up to but not including centre + r:
    // for r = 48 around x = 120 that is columns 72 to 167.
    const int32_t radii[] = {48, 6};
    for (int32_t r : radii) {
        SCOPED_TRACE(r);
        SetUp();
        const int32_t cx = 120, cy = 130;
        drawShield(cx, cy, r);
        EXPECT_EQ(px(cx, cy), PIXEL_WHITE);
        EXPECT_EQ(px(cx - 1, cy - 1), PIXEL_WHITE);
        // Rim on all four sides of the box; the right and bottom edges are excluded.
        EXPECT_EQ(px(cx - r, cy), PIXEL_BLACK);
        EXPECT_EQ(px(cx + r - 1, cy), PIXEL_BLACK);
        EXPECT_EQ(px(cx, cy - r), PIXEL_BLACK);
        EXPECT_EQ(px(cx, cy + r - 1), PIXEL_BLACK);
        EXPECT_EQ(px(cx - r - 1, cy), BACKGROUND);
        EXPECT_EQ(px(cx + r, cy), BACKGROUND);
        EXPECT_EQ(px(cx, cy - r - 1), BACKGROUND);
        EXPECT_EQ(px(cx, cy + r), BACKGROUND);
        // The box's corners lie outside the disc.
        EXPECT_EQ(px(cx - r, cy - r), BACKGROUND);
        EXPECT_EQ(px(cx + r - 1, cy + r - 1), BACKGROUND);
        for (int32_t y = 0; y < 256; ++y) {
            for (int32_t x = 0; x < 256; ++x) {
                // Outside the half-open box nothing may change, on any side.
                if (x < cx - r || x >= cx + r || y < cy - r || y >= cy + r) {
                    ASSERT_EQ(px(x, y), BACKGROUND) << x << "," << y;
                }
            }
        }
    }
}

// Calm flashes: the shield is the normal disc's rim alone, in white, and a blast only its
// figure's edge in the sprite's own colours; what lies inside stays as it was.
TEST_F(DrawTest, CalmFlashesDrawOutlinesOnly) {
    const int32_t cx = 120, cy = 130, r = 20;
    // The normal shield is drawn first and kept as the reference for where the rim lies.
    drawShield(cx, cy, r);
    const std::vector<uint32_t> filled = back;
    SetUp();
    calmFlashes = 1;
    drawShield(cx, cy, r);
    for (size_t i = 0; i < back.size(); ++i) {
        // Only the rim is black in the reference. Its white inside and the surroundings both have
        // to stay background in the calm version.
        const uint32_t expected = filled[i] == PIXEL_BLACK ? PIXEL_WHITE : BACKGROUND;
        ASSERT_EQ(back[i], expected) << i % 256 << "," << i / 256;
    }

    // The blast's cell: a 12 x 12 figure in the middle of its mask, at its age's column.
    SetUp();
    // 224 is the blast row 96 plus the mask's 128, and 24 is the column of frame 1. Black marks
    // the figure here, and the loop below makes the rest of the cell white, which is transparent.
    for (int32_t y = 6; y < 18; ++y) {
        for (int32_t x = 6; x < 18; ++x) sheet[static_cast<size_t>((224 + y) * 96 + 24 + x)] = 0;
    }
    for (int32_t y = 0; y < 24; ++y) {
        for (int32_t x = 0; x < 24; ++x) {
            const bool figure = x >= 6 && x < 18 && y >= 6 && y < 18;
            if (!figure) sheet[static_cast<size_t>((224 + y) * 96 + 24 + x)] = PIXEL_WHITE;
        }
    }
    Actor blast = {};
    blast.x = 50;
    blast.y = 60;
    blast.frame = 1;
    drawBlast(&blast);
    for (int32_t y = 0; y < 24; ++y) {
        for (int32_t x = 0; x < 24; ++x) {
            const bool figure = x >= 6 && x < 18 && y >= 6 && y < 18;
            // The figure covers 6 to 17 in both directions, so its edge is the pixels on those
            // four lines.
            const bool edge = figure && (x == 6 || x == 17 || y == 6 || y == 17);
            EXPECT_EQ(px(50 + x, 60 + y), edge ? cellPixel(24 + x, 96 + y) : BACKGROUND)
                << x << "," << y;
        }
    }
    // The outline of a 12 x 12 square has 4 * 12 - 4 = 44 pixels, the corners counted once.
    EXPECT_EQ(countNot(BACKGROUND), 44);
    // Cut at the buffer's edge like any sprite: of a whole-cell figure at (-10, 250), the top
    // row's 14 pixels and the right column's 5 below it lie inside.
    SetUp();
    blast.x = -10;
    blast.y = 250;
    drawBlast(&blast);
    // The figure's left column and bottom row are outside the buffer, and the cut itself does not
    // count as an edge, so no line appears along x = 0 or y = 255.
    EXPECT_EQ(countNot(BACKGROUND), 14 + 5);
    // SetUp leaves this global alone, so without the reset later tests would draw outlines.
    calmFlashes = 0;
}

TEST_F(DrawTest, ShieldNearTheWallIsCutByTheBuffer) {
    // The shield is centred 12 pixels into the player's cell on both axes, which puts it left of
    // the buffer and close to its bottom.
    player.x = -20;
    player.y = 240;
    player.counter = 22;
    drawFrame();
    // Centre (-8, 252), radius 48: the rim's right end is at x 39 on row 252.
    EXPECT_EQ(px(0, 252), PIXEL_WHITE);
    EXPECT_EQ(px(39, 252), PIXEL_BLACK);
    EXPECT_EQ(px(40, 252), BACKGROUND);
    EXPECT_EQ(px(0, 255), PIXEL_WHITE);
    // Column 0 is 8 right of the centre, where a circle of radius 48 reaches about 47 rows up: 252
    // - 47 = 205.
    EXPECT_EQ(px(0, 205), PIXEL_BLACK);
    EXPECT_EQ(px(0, 204), BACKGROUND);
}

// One actor to put in a pool slot before the frame is drawn. Unused entries of a case are
// zero-filled, so their null pool stops the loop.
struct Place {
    Actor* pool;  // nullptr ends the list
    int32_t slot, active, kind, x, y, frame;
};

// One pixel to check. An entry of all zeros ends the list, so a case cannot ask for black at (0,
// 0).
struct Probe {
    int32_t x, y;
    uint32_t expected;
};

// A scene and its checks. The top indices are set apart from the slots, so a case can have an
// inactive slot at the top or an active one above it.
struct FrameCase {
    const char* name;
    int32_t enemyTop, shotTop, blastTop, shieldCounter;
    Place places[4];
    Probe probes[4];
};

// The player stands at (200, 200) unless a case moves it.
const FrameCase FRAME_CASES[] = {
    {"lower enemy slot lies on top",
     1,
     -1,
     -1,
     0,
     {{enemies, 0, 1, 0, 50, 50, 0}, {enemies, 1, 1, 2, 60, 50, 1}},
     {{65, 55, cellPixel(15, 29)}, {80, 55, cellPixel(44, 53)}, {200, 200, cellPixel(0, 0)}}},
    {"enemy lies over the shield, which hides the player",
     0,
     -1,
     -1,
     22,
     {{enemies, 0, 1, 5, 200, 170, 1}},
     {{205, 175, cellPixel(77, 77)},
      {212, 212, PIXEL_WHITE},
      {200, 200, PIXEL_WHITE},
      {212, 164, PIXEL_BLACK}}},
    {"shots lie over enemies, blasts over shots",
     0,
     0,
     0,
     0,
     {{enemies, 0, 1, 3, 50, 50, 0}, {shots, 0, 1, 1, 55, 55, 2}, {blasts, 0, 1, 0, 58, 58, 3}},
     {{56, 56, cellPixel(41, 121)},
      {51, 51, cellPixel(49, 49)},
      {60, 60, cellPixel(74, 98)},
      {62, 57, cellPixel(47, 122)}}},
    {"inactive top slot is skipped, lower active slots drawn",
     3,
     2,
     1,
     0,
     {{enemies, 3, 0, 0, 10, 10, 0},
      {enemies, 1, 1, 1, 100, 10, 1},
      {shots, 2, 0, 1, 10, 100, 0},
      {blasts, 1, 0, 0, 100, 100, 0}},
     {{10, 10, BACKGROUND},
      {100, 10, cellPixel(72, 24)},
      {10, 100, BACKGROUND},
      {100, 100, BACKGROUND}}},
    {"active slots above the top index are not drawn",
     -1,
     -1,
     -1,
     0,
     {{enemies, 0, 1, 0, 10, 10, 0}, {shots, 0, 1, 1, 100, 10, 0}, {blasts, 0, 1, 0, 10, 100, 0}},
     {{10, 10, BACKGROUND},
      {100, 10, BACKGROUND},
      {10, 100, BACKGROUND},
      {223, 223, cellPixel(23, 23)}}},
};

// Overlapping actors show the order: player, shield, enemies, shots, blasts, each covering those
// before it. Within the enemies the lower slot is drawn later. In the first case slot 0 at x 50
// covers slot 1 at x 60, so (65, 55) shows cell (0, 24) at offset (15, 5), and (80, 55), past slot
// 0's right edge, shows slot 1's cell.
TEST_F(DrawTest, FrameDrawsInItsFixedOrder) {
    for (const FrameCase& c : FRAME_CASES) {
        SCOPED_TRACE(c.name);
        SetUp();
        enemyTop = c.enemyTop;
        shotTop = c.shotTop;
        blastTop = c.blastTop;
        player.counter = c.shieldCounter;
        for (const Place& p : c.places) {
            if (p.pool == nullptr) break;
            // A reference into the global pool, so the frame below sees these values; SetUp clears
            // them before the next case.
            Actor& a = p.pool[p.slot];
            a.active = p.active;
            a.kind = p.kind;
            a.x = p.x;
            a.y = p.y;
            a.frame = p.frame;
        }
        drawFrame();
        for (const Probe& probe : c.probes) {
            if (probe.expected == 0 && probe.x == 0 && probe.y == 0) break;
            EXPECT_EQ(px(probe.x, probe.y), probe.expected) << probe.x << "," << probe.y;
        }
    }
}

TEST_F(DrawTest, EnemyKindsPickTheirRowsAndColumns) {
    for (int32_t kind = 0; kind < 6; ++kind) {
        for (int32_t frame = 0; frame < 2; ++frame) {
            SetUp();
            Actor enemy = {};
            enemy.kind = kind;
            enemy.frame = frame;
            enemy.x = 30;
            enemy.y = 40;
            drawEnemy(&enemy);
            // Two kinds share a row of the sheet, the even one in the first two columns and the
            // odd one in the next two, with row 0 left to the player. Kind 5 in frame 1 takes
            // column 24 * (1 + 2) = 72 and row 24 * (2 + 1) = 72.
            EXPECT_EQ(px(30, 40), cellPixel(24 * (frame + 2 * (kind % 2)), 24 * (kind / 2 + 1)))
                << "kind " << kind << " frame " << frame;
        }
    }
}

TEST_F(DrawTest, ClearBackBufferMakesEveryPixelBlack) {
    // Puts black and white pixels over the background first, so the clear has different old values
    // to replace.
    drawShield(100, 100, 20);
    clearBackBuffer();
    EXPECT_EQ(countNot(PIXEL_BLACK), 0);
}

struct PictureCase {
    int32_t w, h;
};

TEST_F(DrawTest, PictureCopyCoversItsTopLeft256Block) {
    // An exact fit, a picture cut on both axes, one that leaves most of the buffer alone, and a
    // single pixel.
    const PictureCase cases[] = {{256, 256}, {300, 280}, {100, 50}, {1, 1}};
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        SetUp();
        std::vector<uint32_t> pixels(static_cast<size_t>(c.w * c.h));
        for (int32_t y = 0; y < c.h; ++y) {
            for (int32_t x = 0; x < c.w; ++x) {
                // Columns past 255 wrap so that they stay in the blue channel. They lie outside
                // the copied block and are not compared.
                pixels[static_cast<size_t>(y * c.w + x)] = cellPixel(x & 0xFF, y);
            }
        }
        Surface picture = {pixels.data(), c.w, c.h, c.w};
        copyPicture(&picture);
        for (int32_t y = 0; y < 256; ++y) {
            for (int32_t x = 0; x < 256; ++x) {
                const bool in = x < c.w && y < c.h;
                ASSERT_EQ(px(x, y), in ? cellPixel(x, y) : BACKGROUND) << x << "," << y;
            }
        }
    }
}

// A surface with no pixels takes and gives nothing, whichever drawing call reaches it.
TEST_F(DrawTest, WithoutABackBufferNothingIsTouched) {
    backBuffer = Surface{nullptr, 0, 0, 0};
    const std::vector<uint32_t> sheetBefore = sheet;
    player.counter = 22;
    // Raising the top index and activating a slot gives drawFrame an enemy to draw besides the
    // player and the shield, so more than one path meets the missing buffer.
    enemyTop = 0;
    enemies[0].active = 1;
    clearBackBuffer();
    drawFrame();
    drawSprite(0, 0, 24, 24, 0, 0);
    drawShield(10, 10, 48);
    // The source is a valid picture, so only the missing target can stop the copy.
    Surface picture = {sheet.data(), 96, 256, 96};
    copyPicture(&picture);
    EXPECT_EQ(sheet, sheetBefore);
    // The fixture's vector is no longer the back buffer, so it too has to keep its background.
    EXPECT_EQ(countNot(BACKGROUND), 0);
}

// The headless platform owns a real black 256 x 256 back buffer from the start and after every
// reset, and its renderFrame draws there only once frames were asked for.
TEST(HeadlessBackBuffer, IsAlwaysRealAndDrawnOnlyWithFrames) {
    headlessReset();
    ASSERT_NE(backBuffer.pixels, nullptr);
    EXPECT_EQ(backBuffer.width, 256);
    EXPECT_EQ(backBuffer.height, 256);
    EXPECT_GE(backBuffer.pitch, 256);
    player = Actor{};
    player.counter = 22;  // the shield draws even without a sheet
    player.x = player.y = 100;
    // Frames are not enabled yet, so this call has to leave the buffer black even though a shield
    // is due.
    renderFrame();
    for (int32_t y = 0; y < 256; ++y) {
        for (int32_t x = 0; x < 256; ++x) {
            ASSERT_EQ(backBuffer.pixels[y * backBuffer.pitch + x], PIXEL_BLACK) << x << "," << y;
        }
    }
    headlessEnableFrames();  // with or without karv.bmp, the shield covers (112, 112)
    renderFrame();
    // The shield's centre is the player's position plus 12 on both axes, here (112, 112), and the
    // inside of the disc is white.
    EXPECT_EQ(backBuffer.pixels[112 * backBuffer.pitch + 112], PIXEL_WHITE);
    headlessReset();
    EXPECT_EQ(backBuffer.pixels[112 * backBuffer.pitch + 112], PIXEL_BLACK);
    // The player is a global that outlives this test, and there is no fixture here to reset it.
    player = Actor{};
}

}  // namespace
