// karvold-shots: a screenshot, a scene (a simulator script) played by the rules and drawn by the
// frame drawing, shown as the window or fullscreen shows it: the arena scaled, its frame, the
// strip.
#include <cstdio>
#include <cstdlib>

#include "draw/frame.h"
#include "draw/png.h"
#include "draw/strip.h"
#include "game/game.h"
#include "input/keys.h"
#include "input/script.h"
#include "platform/headless/headless.h"
#include "shell/status_words.h"
#include "shell/title_row.h"

static void fail(const char* message) {
    std::fprintf(stderr, "karvold-shots: %s\n", message);
    std::exit(2);
}

// Plays a scene from program start (the rules, a black back buffer, a high score of 0): key
// events, ticks and level hooks; the picture and caption of its last tick stay.
static void playScene(const char* path) {
    FILE* script = std::fopen(path, "r");
    if (script == nullptr) fail("cannot open the scene");
    resetRules();
    headlessReset();
    if (!headlessEnableFrames()) fail("cannot read karv.bmp in the working directory");
    static char text[SCRIPT_LINE_BUFFER];
    int32_t read = 0;
    while ((read = readScriptLine(script, text)) == SCRIPT_READ_LINE) {
        ScriptCommand command;
        char message[SCRIPT_MESSAGE_SIZE];
        if (!parseScriptLine(text, &command, message)) fail(message);
        if (command.kind == SCRIPT_KEY && command.inputKey != INPUT_KEY_ESCAPE) {
            applyKeyMap(command.inputKey, command.down);
        } else if (command.kind == SCRIPT_TICK) {
            for (int32_t k = 0; k < command.value; k++) tick();
        } else if (command.kind == SCRIPT_LEVEL) {
            startGameOnLevel(command.value);
        } else if (command.kind != SCRIPT_NOTHING) {
            fail("a scene holds keys but escape, ticks and levels only");
        }
    }
    if (read != SCRIPT_READ_END || std::ferror(script)) fail("cannot read the scene");
    std::fclose(script);
}

// The picture's size and where the arena goes in it, at what scale.
struct Output {
    int32_t width;
    int32_t height;
    int32_t scale;
    int32_t arenaX;
    int32_t arenaY;
};

// "window:S": the window at scale S, the arena at its top-left corner and the strip's rows below
// it. "WIDTHxHEIGHT": fullscreen, the largest scale that fits, centred. Returns 0 for anything
// else.
static int32_t parseOutput(const char* text, Output* out) {
    char end = '\0';
    int scale = 0;
    int width = 0;
    int height = 0;
    if (std::sscanf(text, "window:%d%c", &scale, &end) == 1 && scale >= 1 && scale <= 8) {
        *out = {ARENA_SIZE * scale, (ARENA_SIZE + STRIP_WINDOW_ROWS) * scale, scale, 0, 0};
        return 1;
    }
    if (std::sscanf(text, "%dx%d%c", &width, &height, &end) != 2 || width < ARENA_SIZE ||
        height < ARENA_SIZE || width > 4096 || height > 4096) {
        return 0;
    }
    scale = (width < height ? width : height) / ARENA_SIZE;
    *out = {width, height, scale, (width - ARENA_SIZE * scale) / 2,
            (height - ARENA_SIZE * scale) / 2};
    return 1;
}

// The back buffer scaled into the output, the frame around it and the strip beside it, with the
// caption and the state words of a game running undisturbed.
static void compose(const Output* out, Surface* picture) {
    for (int32_t y = 0; y < ARENA_SIZE * out->scale; y++) {
        const uint32_t* source = backBuffer.pixels + (y / out->scale) * backBuffer.pitch;
        uint32_t* row = picture->pixels + (out->arenaY + y) * picture->pitch + out->arenaX;
        for (int32_t x = 0; x < ARENA_SIZE * out->scale; x++) row[x] = source[x / out->scale];
    }
    StatusFacts facts = {};
    facts.fullscreen = out->width != ARENA_SIZE * out->scale;
    char text[STRIP_TEXT_SIZE];
    composeStripText(headlessCaption(), &facts, text, sizeof text);
    static StripPicture strip;
    drawArenaSurround(picture, out->arenaX, out->arenaY, out->scale, text, &strip);
}

int main(int argc, char** argv) {
    if (argc != 4) fail("usage: karvold-shots SCENE window:SCALE|WIDTHxHEIGHT OUT.png");
    Output out;
    if (!parseOutput(argv[2], &out)) fail("the size is window:S (S from 1 to 8) or WIDTHxHEIGHT");
    playScene(argv[1]);
    // The title as the window shows it: its menu row along the bottom, the first item chosen.
    if (!playing) {
        int32_t left[TITLE_ROW_COUNT];
        int32_t right[TITLE_ROW_COUNT];
        drawTitleRow(&backBuffer, 0, left, right);
    }
    uint32_t* pixels = static_cast<uint32_t*>(
        std::malloc(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4));
    if (pixels == nullptr) fail("out of memory");
    Surface picture = {pixels, out.width, out.height, out.width};
    compose(&out, &picture);
    const int32_t written = writePngDeflated(argv[3], &picture);
    std::free(pixels);
    if (!written) {
        std::fprintf(stderr, "karvold-shots: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
