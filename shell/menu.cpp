// The menus: the title's, the pause menu over a game, the options, the keys screen and the help
// screen. Each menu is a table of items (a label and what choosing it does) with the menu Back
// returns to; one responder and one drawer serve them all. They draw in the status font into
// the back buffer only on the title, while paused, or on the game-over screen, and put back
// what they covered when they close.
#include <cstdio>
#include <cstring>

#include "draw/frame.h"
#include "draw/status_text.h"
#include "game/game.h"
#include "input/bindings.h"
#include "input/keys.h"
#include "shell/shell.h"
#include "shell/shell_parts.h"
#include "shell/shell_platform.h"
#include "shell/title_row.h"

enum MenuAction : int32_t {
    DO_PLAY,
    DO_TOP_TEN,
    DO_OPTIONS,
    DO_KEYS,
    DO_HELP,
    DO_QUIT,
    DO_RESUME,
    DO_BACK,
    DO_SET_KEYS,
    DO_SET_BUTTONS,
    DO_DEFAULTS,
    OPTION_VOLUME,
    OPTION_SOUND,
    OPTION_SPEED,
    OPTION_CALM,
    OPTION_STRIP,
    OPTION_SIZE,
    OPTION_SCALING,
    OPTION_FOCUS,
    OPTION_ATTRACT,
};

struct MenuItem {
    const char* label;
    int32_t action;
};

struct Menu {
    const char* heading;
    const MenuItem* items;
    int32_t count;
    int32_t parent;  // where Back goes; MENU_NONE: Back closes the menu
};

// In the order of the title's row (shell/title_row.h), which draws their labels.
static const MenuItem TITLE_ITEMS[TITLE_ROW_COUNT] = {
    {"PLAY", DO_PLAY}, {"TOP TEN", DO_TOP_TEN}, {"OPTIONS", DO_OPTIONS},
    {"KEYS", DO_KEYS}, {"HELP", DO_HELP},       {"QUIT", DO_QUIT},
};
static const MenuItem PAUSE_ITEMS[] = {
    {"RESUME", DO_RESUME},
    {"OPTIONS", DO_OPTIONS},
    {"HELP", DO_HELP},
    {"QUIT", DO_QUIT},
};
static const MenuItem OPTION_ITEMS[] = {
    {"VOLUME", OPTION_VOLUME},
    {"SOUND", OPTION_SOUND},
    {"GAME SPEED", OPTION_SPEED},
    {"CALM FLASHES", OPTION_CALM},
    {"STATUS STRIP", OPTION_STRIP},
    {"WINDOW SIZE", OPTION_SIZE},
    {"FULLSCREEN SCALING", OPTION_SCALING},
    {"PAUSE WITHOUT FOCUS", OPTION_FOCUS},
    {"ATTRACT CYCLE", OPTION_ATTRACT},
    {"BACK", DO_BACK},
};
static const MenuItem KEY_ITEMS[] = {
    {"SET KEYS", DO_SET_KEYS},
    {"SET BUTTONS", DO_SET_BUTTONS},
    {"DEFAULTS", DO_DEFAULTS},
    {"BACK", DO_BACK},
};
static const MenuItem HELP_ITEMS[] = {
    {"BACK", DO_BACK},
};

#define ITEMS(list) list, static_cast<int32_t>(sizeof list / sizeof list[0])
// The parents of the options and the help are the menu they were opened from (the title's or
// the pause menu); the table says the title's.
static const Menu MENUS[MENU_COUNT] = {
    {"", nullptr, 0, MENU_NONE},
    {"", ITEMS(TITLE_ITEMS), MENU_NONE},
    {"PAUSED", ITEMS(PAUSE_ITEMS), MENU_NONE},
    {"OPTIONS", ITEMS(OPTION_ITEMS), MENU_TITLE},
    {"KEYS AND BUTTONS", ITEMS(KEY_ITEMS), MENU_TITLE},
    {"HELP", ITEMS(HELP_ITEMS), MENU_TITLE},
};
#undef ITEMS

constexpr uint32_t INK = 0x00C0C0C0u;
constexpr uint32_t CHOSEN = 0x00FFFF40u;
constexpr uint32_t DIM = 0x00808080u;

static int32_t menusOn = 0;
static int32_t open = MENU_NONE;
static int32_t chosen[MENU_COUNT];
static int32_t parentOf[MENU_COUNT];
// What the menu screens covered (the title picture, the paused game), put back at the end.
static uint32_t under[ARENA_SIZE * ARENA_SIZE];
static int32_t covering = 0;

// Where each item of the menu on screen was drawn, for the pointer.
struct ItemBox {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
static ItemBox boxes[16];
static int32_t boxMenu = MENU_NONE;

void openMenus(int32_t on) {
    menusOn = on;
    open = MENU_NONE;
    std::memset(chosen, 0, sizeof chosen);
    for (int32_t id = 0; id < MENU_COUNT; id++) parentOf[id] = MENUS[id].parent;
}

int32_t menuOpen() { return open; }

static void text(int32_t x, int32_t y, const char* words, uint32_t ink) {
    drawStatusText(&backBuffer, x, y, words, static_cast<int32_t>(std::strlen(words)), ink);
}

static int32_t textWidth(const char* words) {
    return statusTextWidth(words, static_cast<int32_t>(std::strlen(words)));
}

static void centredText(int32_t y, const char* words, uint32_t ink) {
    text((ARENA_SIZE - textWidth(words)) / 2, y, words, ink);
}

static const char* onOff(int32_t on) { return on ? "ON" : "OFF"; }

// An option's value as the options screen shows it.
static void optionValue(int32_t action, char* out, size_t size) {
    const Settings* s = shellSettingsInForce();
    switch (action) {
    case OPTION_VOLUME:
        std::snprintf(out, size, "%d", static_cast<int>(s->volume));
        break;
    case OPTION_SOUND:
        std::snprintf(out, size, "%s", onOff(!s->muted));
        break;
    case OPTION_SPEED:
        std::snprintf(out, size, "%d%%", static_cast<int>(s->speed));
        break;
    case OPTION_CALM:
        std::snprintf(out, size, "%s", onOff(s->calmFlashes));
        break;
    case OPTION_STRIP:
        std::snprintf(out, size, "%s", onOff(s->statusStrip));
        break;
    case OPTION_SIZE:
        if (s->scale > 0) {
            std::snprintf(out, size, "%d", static_cast<int>(s->scale));
        } else {
            std::snprintf(out, size, "%s", s->scale == SETTINGS_SCALE_AUTO ? "AUTO" : "2");
        }
        break;
    case OPTION_SCALING:
        std::snprintf(out, size, "%s", s->scaling == SCALING_FILL ? "FILL HEIGHT" : "WHOLE");
        break;
    case OPTION_FOCUS:
        std::snprintf(out, size, "%s", onOff(s->focusPause));
        break;
    case OPTION_ATTRACT:
        std::snprintf(out, size, "%s", onOff(s->attract));
        break;
    default:
        out[0] = '\0';
        break;
    }
}

// The widest line the arena holds in the status font.
constexpr int32_t LINE_CHARS = 42;
constexpr int32_t BOUND_INDENT = 11;

// Every action's keys and buttons as lines of the arena: the action's label, its keys, then
// " / " and its buttons, each name going on to a new indented line where it would not fit.
// Returns how many lines there are; line number wanted goes to out (when out is not nullptr).
static int32_t boundLines(int32_t wanted, char* out, size_t size) {
    int32_t lines = 0;
    for (int32_t action = 0; action < SETUP_ACTION_COUNT; action++) {
        char line[96];
        std::snprintf(line, sizeof line, "%-10s", actionLabel(action));
        int32_t used = static_cast<int32_t>(std::strlen(line));
        const ActionKeys* lists[2] = {&bindings.actions[action],
                                      &shellSettingsInForce()->buttons.actions[action]};
        int32_t first = 1;
        for (int32_t list = 0; list < 2; list++) {
            for (int32_t i = 0;
                 i < lists[list]->count || (list == 0 && i == 0 && lists[0]->count == 0); i++) {
                char name[KEY_NAME_SIZE];
                std::snprintf(name, sizeof name, "%s",
                              lists[list]->count > 0 ? lists[list]->names[i] : "NONE");
                upperCase(name);
                const char* join = first ? " " : (i == 0 ? " / " : ", ");
                const int32_t length = static_cast<int32_t>(std::strlen(join) + std::strlen(name));
                if (used + length > LINE_CHARS && !first) {
                    if (lines == wanted && out != nullptr) std::snprintf(out, size, "%s", line);
                    lines++;
                    std::snprintf(line, sizeof line, "%*s%s%.30s", BOUND_INDENT, "",
                                  i == 0 ? "/ " : "", name);
                } else {
                    std::snprintf(line + used, sizeof line - static_cast<size_t>(used), "%s%.30s",
                                  join, name);
                }
                used = static_cast<int32_t>(std::strlen(line));
                first = 0;
            }
        }
        if (lines == wanted && out != nullptr) std::snprintf(out, size, "%s", line);
        lines++;
    }
    return lines;
}

// The help's lines about the window's own keys.
static const char* const WINDOW_KEYS[] = {
    "F3: GAME SPEED 100/80/60 - SLOWER, GENTLER",
    "ESCAPE: PAUSE MENU, AGAIN TO QUIT",
    "P: PAUSE  M: SOUND  - =: VOLUME",
    "F1: HELP  F2: KEY SETUP  F4: CALM FLASHES",
    "F5: STRIP  F11: FULLSCREEN",
    "CTRL+- CTRL+=: WINDOW SIZE",
    "PAD: BACK WITH START QUITS, B: BACK",
};

int32_t helpLineCount() {
    return boundLines(-1, nullptr, 0) +
           static_cast<int32_t>(sizeof WINDOW_KEYS / sizeof WINDOW_KEYS[0]);
}

// The help: every action's keys and buttons as bound now, then the window's own keys.
void helpLine(int32_t i, char* out, size_t size) {
    const int32_t bound = boundLines(-1, nullptr, 0);
    if (i < bound) {
        boundLines(i, out, size);
    } else {
        std::snprintf(out, size, "%s", WINDOW_KEYS[i - bound]);
    }
}

// The items of a vertical menu from y down, with their values in a column at valueX (0 for
// none), recording where each went.
static void drawItems(const Menu* menu, int32_t id, int32_t y, int32_t valueX) {
    boxMenu = id;
    for (int32_t i = 0; i < menu->count; i++) {
        const MenuItem* item = &menu->items[i];
        const int32_t top = y + 11 * i;
        const uint32_t ink = i == chosen[id] ? CHOSEN : INK;
        char value[32];
        optionValue(item->action, value, sizeof value);
        if (valueX > 0) {
            text(24, top, item->label, ink);
            text(valueX, top, value, ink);
        } else {
            centredText(top, item->label, ink);
        }
        if (i == chosen[id]) text(12, top, ">", CHOSEN);
        boxes[i] = {0, top - 2, ARENA_SIZE, top + 9};
    }
}

static void drawScreen() {
    if (open == MENU_NONE) return;
    const Menu* menu = &MENUS[open];
    if (open == MENU_TITLE) {
        drawTitleMenu();
        return;
    }
    if (open == MENU_PAUSE) {
        std::memcpy(backBuffer.pixels, under, sizeof under);
        constexpr int32_t LEFT = 68;
        constexpr int32_t TOP = 84;
        constexpr int32_t RIGHT = 188;
        constexpr int32_t BOTTOM = 160;
        fillRect(&backBuffer, LEFT - 1, TOP - 1, RIGHT + 1, BOTTOM + 1, INK);
        fillRect(&backBuffer, LEFT, TOP, RIGHT, BOTTOM, PIXEL_BLACK);
        centredText(TOP + 6, menu->heading, INK);
        drawItems(menu, open, TOP + 24, 0);
        for (int32_t i = 0; i < menu->count; i++) {
            boxes[i].left = LEFT;
            boxes[i].right = RIGHT;
        }
        shellShowArena();
        return;
    }
    fillRect(&backBuffer, 0, 0, ARENA_SIZE, ARENA_SIZE, PIXEL_BLACK);
    centredText(10, menu->heading, CHOSEN);
    if (open == MENU_OPTIONS) {
        drawItems(menu, open, 34, 150);
        centredText(236, "LEFT, RIGHT OR FIRE: CHANGE", DIM);
    } else if (open == MENU_KEYS) {
        char line[96];
        const int32_t count = boundLines(-1, nullptr, 0);
        for (int32_t i = 0; i < count; i++) {
            boundLines(i, line, sizeof line);
            text(2, 28 + 10 * i, line, INK);
        }
        text(2, 28 + 10 * count, "KEYPAD 7 9 1 3: DIAGONALS", DIM);
        drawItems(menu, open, 132, 0);
        if (shellSetupRunning()) {
            centredText(200, "THE STRIP ASKS FOR EACH ACTION", DIM);
            centredText(212, "ESCAPE OR BACK: KEEP  BACKSPACE: CLEAR", DIM);
        }
    } else if (open == MENU_HELP) {
        char line[96];
        const int32_t bound = boundLines(-1, nullptr, 0);
        for (int32_t i = 0; i < helpLineCount(); i++) {
            helpLine(i, line, sizeof line);
            text(2, 24 + 10 * i + (i >= bound ? 4 : 0), line, INK);
        }
        drawItems(menu, open, 236, 0);
    }
    shellShowArena();
}

void redrawMenu() { drawScreen(); }

// The title's menu: one row of items along the bottom of the title picture.
void drawTitleMenu() {
    if (!menusOn || !arcadeOnTitle() || (open != MENU_NONE && open != MENU_TITLE)) return;
    int32_t left[TITLE_ROW_COUNT];
    int32_t right[TITLE_ROW_COUNT];
    drawTitleRow(&backBuffer, chosen[MENU_TITLE], left, right);
    boxMenu = MENU_TITLE;
    for (int32_t i = 0; i < TITLE_ROW_COUNT; i++) {
        boxes[i] = {left[i], TITLE_ROW_TOP - 3, right[i], TITLE_ROW_TOP + 10};
    }
    shellShowArena();
}

// Opens screen id over what the window shows, the first screen keeping what it covers.
static void openScreen(int32_t id, int32_t from) {
    if (!covering) {
        std::memcpy(under, backBuffer.pixels, sizeof under);
        covering = 1;
    }
    if (from != MENU_NONE && id != MENU_PAUSE) parentOf[id] = from;
    open = id;
    chosen[id] = 0;
    drawScreen();
}

void openPauseMenu() {
    if (!menusOn) return;
    openScreen(MENU_PAUSE, MENU_NONE);
}

void openHelp() {
    if (!menusOn) return;
    openScreen(MENU_HELP, open == MENU_NONE ? MENU_TITLE : open);
}

void closeMenus() {
    if (shellSetupRunning()) closeSetups();
    if (covering) {
        std::memcpy(backBuffer.pixels, under, sizeof under);
        covering = 0;
        shellShowArena();
    }
    open = MENU_NONE;
    boxMenu = MENU_NONE;
    if (arcadeOnTitle()) drawTitleMenu();
}

// Back from screen: to the menu it came from (the title's closes the screens; the pause menu
// stays over the game).
static void goBack() {
    if (shellSetupRunning()) return;
    const int32_t to = parentOf[open];
    if (to == MENU_PAUSE) {
        open = MENU_PAUSE;
        drawScreen();
        return;
    }
    closeMenus();
}

static void changeOption(int32_t action, int32_t step) {
    Settings* s = shellSettingsInForce();
    switch (action) {
    case OPTION_VOLUME:
        shellStepVolume(step > 0);
        break;
    case OPTION_SOUND:
        shellToggleMute();
        break;
    case OPTION_SPEED:
        shellStepSpeed();
        break;
    case OPTION_CALM:
        shellToggleCalm();
        break;
    case OPTION_STRIP:
        shellToggleStrip();
        break;
    case OPTION_SIZE:
        shellStepSize(step);
        break;
    case OPTION_SCALING:
        s->scaling = s->scaling == SCALING_FILL ? SCALING_WHOLE : SCALING_FILL;
        shellSetScaling(s->scaling);
        saveChangedSettings(settingBit(SETTING_SCALING));
        break;
    case OPTION_FOCUS:
        s->focusPause = !s->focusPause;
        saveChangedSettings(settingBit(SETTING_FOCUS_PAUSE));
        break;
    case OPTION_ATTRACT:
        s->attract = !s->attract;
        saveChangedSettings(settingBit(SETTING_ATTRACT));
        break;
    default:
        return;
    }
    drawScreen();
}

// Chooses item of menu id; step 1 (fire, right, a click) or -1 (left) for an option.
static void choose(int32_t id, int32_t item, int32_t step) {
    const int32_t action = MENUS[id].items[item].action;
    switch (action) {
    case DO_PLAY:
        // As Space on the title: a press and its release, which the next tick starts a game on.
        closeMenus();
        rulesKey(INPUT_KEY_SPACE, 1);
        rulesKey(INPUT_KEY_SPACE, 0);
        break;
    case DO_TOP_TEN:
        closeMenus();
        arcadeShowTable();
        break;
    case DO_OPTIONS:
        openScreen(MENU_OPTIONS, id);
        break;
    case DO_KEYS:
        openScreen(MENU_KEYS, id);
        break;
    case DO_HELP:
        openScreen(MENU_HELP, id);
        break;
    case DO_QUIT:
        shellRequestClose();
        break;
    case DO_RESUME:
        playOn();
        break;
    case DO_BACK:
        goBack();
        break;
    case DO_SET_KEYS:
        openKeySetup();
        break;
    case DO_SET_BUTTONS:
        openButtonSetup();
        break;
    case DO_DEFAULTS:
        restoreDefaultBindings();
        drawScreen();
        break;
    default:
        changeOption(action, step);
        break;
    }
}

// What an input key does in a menu.
enum MenuMove : int32_t {
    MOVE_NONE,
    MOVE_UP,
    MOVE_DOWN,
    MOVE_LEFT,
    MOVE_RIGHT,
    MOVE_FIRE,
    MOVE_START,
    MOVE_BACK
};

static int32_t moveOf(int32_t inputKey) {
    if (inputKey == INPUT_KEY_PAD_B || inputKey == INPUT_KEY_PAD_BACK) return MOVE_BACK;
    if (inputKey == INPUT_KEY_PAD_START) return MOVE_START;
    switch (keyboardKeyOf(inputKey)) {
    case INPUT_KEY_UP:
        return MOVE_UP;
    case INPUT_KEY_DOWN:
        return MOVE_DOWN;
    case INPUT_KEY_LEFT:
        return MOVE_LEFT;
    case INPUT_KEY_RIGHT:
        return MOVE_RIGHT;
    case INPUT_KEY_Z:
    case INPUT_KEY_ENTER:
        return MOVE_FIRE;
    case INPUT_KEY_SPACE:
        return MOVE_START;
    default:
        return MOVE_NONE;
    }
}

// The menu that takes keys now: a screen that is open, else the title's while it stands.
static int32_t activeMenu() {
    if (!menusOn) return MENU_NONE;
    if (open != MENU_NONE) return open;
    return arcadeOnTitle() && titlePending == 0 ? MENU_TITLE : MENU_NONE;
}

// Moves the choice by step, round from the last item to the first and back.
static void moveChoice(int32_t id, int32_t step) {
    const int32_t count = MENUS[id].count;
    chosen[id] = (chosen[id] + step + count) % count;
    if (id == MENU_TITLE) {
        drawTitleMenu();
    } else {
        drawScreen();
    }
}

int32_t menuChoice() {
    const int32_t id = activeMenu();
    return id == MENU_NONE ? -1 : chosen[id];
}

int32_t menuTakesKey(int32_t inputKey) {
    const int32_t id = activeMenu();
    if (id == MENU_NONE) return 0;
    const int32_t move = moveOf(inputKey);
    arcadeStayAwake();
    if (id == MENU_TITLE) {
        // The title's row: the arrows move along it, fire chooses; Space (start) is the rules'.
        if (move == MOVE_UP || move == MOVE_LEFT) {
            moveChoice(id, -1);
        } else if (move == MOVE_DOWN || move == MOVE_RIGHT) {
            moveChoice(id, 1);
        } else if (move == MOVE_FIRE) {
            choose(id, chosen[id], 1);
        } else {
            return 0;
        }
        return 1;
    }
    const int32_t action = MENUS[id].items[chosen[id]].action;
    switch (move) {
    case MOVE_UP:
        moveChoice(id, -1);
        break;
    case MOVE_DOWN:
        moveChoice(id, 1);
        break;
    case MOVE_LEFT:
    case MOVE_RIGHT:
        if (action >= OPTION_VOLUME) changeOption(action, move == MOVE_RIGHT ? 1 : -1);
        break;
    case MOVE_FIRE:
        choose(id, chosen[id], 1);
        break;
    case MOVE_START:
        if (id == MENU_PAUSE || parentOf[id] == MENU_PAUSE) {
            playOn();  // Start resumes the game
        } else {
            closeMenus();  // on the title, Space starts a game at once
            return 0;
        }
        break;
    case MOVE_BACK:
        if (id == MENU_PAUSE) {
            playOn();
        } else {
            goBack();
        }
        break;
    default:
        break;
    }
    return 1;
}

int32_t menuTakesEscape() {
    if (!menusOn || open == MENU_NONE || open == MENU_TITLE || open == MENU_PAUSE) return 0;
    goBack();
    return 1;
}

int32_t menuPointer(int32_t x, int32_t y, int32_t clicked) {
    const int32_t id = activeMenu();
    if (id == MENU_NONE || boxMenu != id) return 0;
    for (int32_t i = 0; i < MENUS[id].count; i++) {
        const ItemBox* box = &boxes[i];
        if (x < box->left || x >= box->right || y < box->top || y >= box->bottom) continue;
        if (chosen[id] != i) {
            chosen[id] = i;
            if (id == MENU_TITLE) {
                drawTitleMenu();
            } else {
                drawScreen();
            }
        }
        if (clicked) choose(id, i, 1);
        return 1;
    }
    // A click beside the items of a screen is the screen's; beside the pause menu it plays on.
    return clicked && id != MENU_TITLE && id != MENU_PAUSE;
}
