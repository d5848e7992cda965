// The arcade around the rules: the top-ten table with the initials entry after a game that makes
// it, and the attract cycle of the idle title (the table, then a demo game), and the replays of
// the table's games. None of it changes what the rules see in a game that is played.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "draw/frame.h"
#include "draw/status_text.h"
#include "game/game.h"
#include "game/game_speed.h"
#include "game/platform.h"
#include "game/replay.h"
#include "input/bindings.h"
#include "input/keys.h"
#include "shell/shell.h"
#include "shell/shell_parts.h"
#include "shell/shell_platform.h"
#include "storage/hiscore.h"
#include "storage/top_table.h"

constexpr uint32_t TITLE_IDLE_MS = 10000;
constexpr uint32_t TABLE_SHOWN_MS = 10000;
constexpr uint32_t DEMO_MAX_MS = 30000;
constexpr uint32_t INITIALS_IDLE_MS = 30000;
// The demo shipped with the game's files, for a table with no recording on it.
static const char DEMO_NAME[] = "karv_demo.rec";
// Letters the initials take, in the order up goes through them.
static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
constexpr int32_t LETTER_COUNT = sizeof LETTERS - 1;

enum ArcadeMode : int32_t {
    ARCADE_OFF,       // --classic or --replay: the original title, standing still
    ARCADE_PLAY,      // the title or a game
    ARCADE_INITIALS,  // a game over that made the table asks for the initials
    ARCADE_TABLE,     // the idle title shows the table
    ARCADE_DEMO,      // then a demo game
    ARCADE_REPLAY,    // a table game chosen on the table, played in full
};

static int32_t mode = ARCADE_OFF;
// The game speed this run plays at, for the table and the recordings.
static int32_t speedOfPlay = 100;
static uint32_t modeSince = 0;  // when the mode began, or the last key in it
static TopTable table;
static int32_t tableState = TOP_MISSING;
// Per entry: 1 when its recording is missing or does not reach its score.
static int32_t entryBroken[TOP_SIZE];
static int32_t selected = 0;

// The game over that asks for initials, and its recording.
static TopEntry pending;
static const char* pendingRecording = nullptr;
static size_t pendingLength = 0;
static int32_t cursor = 0;
static int32_t reached = 0;
static int32_t letters[3];

// The title as it stood before the table and the demo took the window over.
static RulesState titleState;
static uint32_t titlePixels[ARENA_SIZE * ARENA_SIZE];
static char titleCaption[CAPTION_SIZE];
static RecordingRun run;
// Keys let go of during a demo: they are let go of on the title when it comes back.
static int32_t releasedDuringDemo[INPUT_KEY_COUNT];

int32_t rulesUnseen = 0;

// The check of the table's recordings, behind the idle title: entry checking's recording runs
// through the rules a slice at a time, its rules kept aside between slices.
static int32_t checked[TOP_SIZE];
static int32_t checking = -1;
static RulesState checkState;
static RecordingRun checkRun;
// Ticks a slice runs: a few milliseconds of the rules, so the title answers at once. (A recording
// holds RECORDING_TICKS_MAX ticks at most: the reader refuses the line that claims more.)
constexpr int32_t CHECK_SLICE_TICKS = 2000;

static uint32_t now() { return readClock(); }

static void redrawTable();

// Starts over: every entry is checked again (the table changed).
static void forgetChecks() {
    if (checking >= 0) closeRecordingRun(&checkRun);
    checking = -1;
    std::memset(checked, 0, sizeof checked);
    std::memset(entryBroken, 0, sizeof entryBroken);
}

static void endCheck(int32_t broken) {
    closeRecordingRun(&checkRun);
    checked[checking] = 1;
    entryBroken[checking] = broken;
    checking = -1;
    if (broken) redrawTable();
}

// One slice of the check; returns 1 while entries are left to check.
static int32_t checkSlice() {
    if (checking < 0) {
        int32_t next = 0;
        while (next < table.count && checked[next]) next++;
        if (next == table.count) return 0;
        char path[HISCORE_PATH_SIZE];
        checking = next;
        const TopEntry* e = &table.entries[next];
        if (e->recording == TOP_NO_RECORDING) {
            checked[next] = 1;  // a game too long to keep: nothing to prove, nothing to mark
            checking = -1;
            return 1;
        }
        if (!topRecordingPath(e->recording, path, sizeof path) ||
            !openRecordingRun(&checkRun, path)) {
            endCheck(1);  // missing, no regular file (never waited on), or refused at its header
            return 1;
        }
        RulesState live;
        saveRulesState(&live);
        resetRules();
        hiScore = checkRun.hiScore;
        saveRulesState(&checkState);
        restoreRulesState(&live);
    }
    RulesState live;
    saveRulesState(&live);
    restoreRulesState(&checkState);
    rulesUnseen = 1;
    int32_t step = RECORDING_TICK;
    for (int32_t i = 0; i < CHECK_SLICE_TICKS; i++) {
        step = nextRecordingTick(&checkRun);
        if (step != RECORDING_TICK) break;
        lastFrameTime = readClock() - framePeriodMs;  // the pacing wait ends at once
        tick();
    }
    rulesUnseen = 0;
    const TopEntry* e = &table.entries[checking];
    int32_t reachedIt = gameOver && score == e->score && level == e->level;
    saveRulesState(&checkState);
    restoreRulesState(&live);
    if (step != RECORDING_TICK) endCheck(step != RECORDING_CLOSED || !reachedIt);
    return 1;
}

static void setMode(int32_t next) {
    mode = next;
    modeSince = now();
}

static void tableProblem() {
    char path[HISCORE_PATH_SIZE];
    if (!hiScoreFolderPath(path, "karv_top.txt")) std::snprintf(path, sizeof path, "karv_top.txt");
    std::fprintf(stderr,
                 "karvold: the top-ten table '%s' cannot be read; it is left as it is and no game "
                 "is added to it\n",
                 path);
}

// Whether a table is kept at all: a front end without files keeps none.
static int32_t tableKept = 1;

void openArcade(int32_t on, int32_t speed, int32_t kept) {
    speedOfPlay = speed;
    tableKept = kept;
    forgetChecks();
    if (!on) {
        mode = ARCADE_OFF;
        return;
    }
    table.count = 0;
    tableState = kept ? loadTopTable(&table) : TOP_MISSING;
    if (tableState == TOP_UNUSABLE) tableProblem();
    setMode(ARCADE_PLAY);
}

void setArcadeSpeed(int32_t speed) { speedOfPlay = speed; }

int32_t arcadeOn() { return mode != ARCADE_OFF; }

int32_t arcadeBusy() { return mode > ARCADE_PLAY; }

int32_t arcadeOnTitle() { return mode == ARCADE_PLAY && !playing; }

void arcadeStayAwake() { modeSince = now(); }

int32_t arcadeTableChoice() { return mode == ARCADE_TABLE ? selected : -1; }

// The rules' whole title, its picture and its caption, put aside.
void keepTitle() {
    saveRulesState(&titleState);
    std::memcpy(titlePixels, backBuffer.pixels, sizeof titlePixels);
    std::snprintf(titleCaption, sizeof titleCaption, "%s", shellCaption());
}

void putTitleBack() {
    std::memcpy(backBuffer.pixels, titlePixels, sizeof titlePixels);
    shellShowArena();
}

static void backToTitle() {
    int32_t played = mode == ARCADE_DEMO || mode == ARCADE_REPLAY;
    setMode(ARCADE_PLAY);
    if (played) {
        closeRecordingRun(&run);
        framePeriodMs = speedPeriodMs(speedOfPlay);  // the player's own pace again
        restoreRulesState(&titleState);
        setCaption(titleCaption);
        for (int32_t key = 0; key < INPUT_KEY_COUNT; key++) {
            if (releasedDuringDemo[key]) rulesKey(key, 0);
        }
    }
    std::memcpy(backBuffer.pixels, titlePixels, sizeof titlePixels);
    setPrompt(nullptr);
    shellShowArena();
}

// One line of text in the status font, centred across the arena.
static void centred(int32_t y, const char* text, uint32_t ink) {
    int32_t length = static_cast<int32_t>(std::strlen(text));
    drawStatusText(&backBuffer, (ARENA_SIZE - statusTextWidth(text, length)) / 2, y, text, length,
                   ink);
}

// The table in the arena's place: the status font, a sprite to each side of the heading and a
// row of the enemies below; the chosen row in yellow and pointed at, a row whose recording
// fails in red.
static void drawTable() {
    constexpr uint32_t INK = 0x00C0C0C0u;
    constexpr uint32_t CHOSEN = 0x00FFFF40u;
    constexpr uint32_t BROKEN = 0x00FF5050u;
    fillRect(&backBuffer, 0, 0, ARENA_SIZE, ARENA_SIZE, PIXEL_BLACK);
    centred(14, "TOP TEN", CHOSEN);
    drawSprite(70, 6, 24, 24, 0, 0);
    drawSprite(162, 6, 24, 24, 24, 0);
    // The heading's words stand over the columns of the rows below.
    centred(40, "     SCORE LEVEL  WHO  DATE       SPEED  ", INK);
    for (int32_t i = 0; i < table.count; i++) {
        const TopEntry* e = &table.entries[i];
        char text[64];
        std::snprintf(text, sizeof text, "%2d %7d %5d  %s  %s %4d%% %s", i + 1, e->score, e->level,
                      e->initials, e->date, e->speed,
                      entryBroken[i] ? "X" : (e->recording == TOP_NO_RECORDING ? "-" : " "));
        centred(56 + 17 * i, text, entryBroken[i] ? BROKEN : (i == selected ? CHOSEN : INK));
        if (i == selected) drawStatusText(&backBuffer, 1, 56 + 17 * i, ">", 1, CHOSEN);
    }
    if (table.count == 0) centred(120, "NO GAMES YET", INK);
    for (int32_t kind = 0; kind < 6; kind++) {
        drawSprite(20 + 38 * kind, 228, 24, 24, 24 * (2 * (kind % 2)), 24 * (kind / 2 + 1));
    }
    shellShowArena();
}

static void redrawTable() {
    if (mode == ARCADE_TABLE) drawTable();
}

static void showTable() {
    setMode(ARCADE_TABLE);
    drawTable();
}

// Plays path from a clean start in the rules, the title put aside; 0 when it cannot be opened.
static int32_t startPlayback(const char* path, int32_t next) {
    if (!openRecordingRun(&run, path)) {
        return 0;
    }
    dropGameRecording();
    resetRules();
    hiScore = run.hiScore;
    framePeriodMs = speedPeriodMs(run.speed);  // at the pace it was played
    std::memset(releasedDuringDemo, 0, sizeof releasedDuringDemo);
    setMode(next);
    setPrompt(next == ARCADE_DEMO ? "DEMO" : "REPLAY");
    return 1;
}

// The best recording on the table that is not known to fail, else the shipped demo. One that
// cannot be opened (missing, or a FIFO, a device or a folder in its place) is marked broken.
static void startDemo() {
    char path[HISCORE_PATH_SIZE];
    for (int32_t i = 0; i < table.count; i++) {
        if (entryBroken[i] || table.entries[i].recording == TOP_NO_RECORDING) continue;
        if (topRecordingPath(table.entries[i].recording, path, sizeof path) &&
            startPlayback(path, ARCADE_DEMO)) {
            return;
        }
        entryBroken[i] = 1;
    }
    if (!startPlayback(shellGameFile(DEMO_NAME), ARCADE_DEMO)) backToTitle();
}

static void startReplayOf(int32_t entry) {
    char path[HISCORE_PATH_SIZE];
    const TopEntry* e = &table.entries[entry];
    if (e->recording == TOP_NO_RECORDING || !topRecordingPath(e->recording, path, sizeof path) ||
        !startPlayback(path, ARCADE_REPLAY)) {
        entryBroken[entry] = 1;
        drawTable();
    }
}

// The end of a demo or a replay: the demo goes back to the title, a replay to the table.
static void endPlayback() {
    int32_t wasReplay = mode == ARCADE_REPLAY;
    backToTitle();
    if (wasReplay) {
        keepTitle();
        showTable();
    }
}

// The game-over picture under the initials' box, put back when the entry ends.
static uint32_t overPixels[ARENA_SIZE * ARENA_SIZE];

// The entry in a box over the game-over picture: the three slots, the one being edited in
// yellow with a cursor under it.
static void drawInitials() {
    constexpr int32_t BOX_X = 68;
    constexpr int32_t BOX_Y = 100;
    constexpr int32_t BOX_W = 120;
    constexpr int32_t BOX_H = 48;
    constexpr uint32_t INK = 0x00C0C0C0u;
    constexpr uint32_t CHOSEN = 0x00FFFF40u;
    fillRect(&backBuffer, BOX_X - 1, BOX_Y - 1, BOX_X + BOX_W + 1, BOX_Y + BOX_H + 1, INK);
    fillRect(&backBuffer, BOX_X, BOX_Y, BOX_X + BOX_W, BOX_Y + BOX_H, PIXEL_BLACK);
    centred(BOX_Y + 6, "YOUR INITIALS", INK);
    for (int32_t i = 0; i < 3; i++) {
        char letter = i <= reached ? LETTERS[letters[i]] : '_';
        const int32_t x = ARENA_SIZE / 2 - 22 + 18 * i;
        drawStatusText(&backBuffer, x, BOX_Y + 22, &letter, 1, i == cursor ? CHOSEN : INK);
        if (i == cursor) fillRect(&backBuffer, x - 1, BOX_Y + 31, x + 6, BOX_Y + 33, CHOSEN);
    }
    shellShowArena();
}

static void showInitials() {
    char text[64];
    char shown[4] = "___";
    for (int32_t i = 0; i <= reached; i++) shown[i] = LETTERS[letters[i]];
    std::snprintf(text, sizeof text, "NEW HIGH SCORE - YOUR INITIALS: %s", shown);
    setPrompt(text);
    drawInitials();
}

static void todayUtc(char* out, size_t size) {
    std::time_t t = std::time(nullptr);
    std::tm utc;
    if (gmtime_r(&t, &utc) == nullptr || std::strftime(out, size, "%Y-%m-%d", &utc) == 0) {
        std::snprintf(out, size, "1970-01-01");
    }
}

void arcadeGameOver() {
    size_t length = 0;
    const char* recording = endGameRecording(&length);
    if (mode != ARCADE_PLAY || !tableKept || tableState == TOP_UNUSABLE ||
        topRankOf(&table, score) < 0) {
        return;
    }
    pending = TopEntry{};
    pending.score = score;
    pending.level = level;
    pending.speed = speedOfPlay;
    todayUtc(pending.date, sizeof pending.date);
    pendingRecording = recording;
    pendingLength = length;
    cursor = 0;
    reached = 0;
    std::memset(letters, 0, sizeof letters);
    std::memcpy(overPixels, backBuffer.pixels, sizeof overPixels);
    setMode(ARCADE_INITIALS);
    showInitials();
}

// The line and the notice for a save of the table that went wrong, if one did.
static void saveTrouble(const char* notice) {
    if (topSaveProblem()[0] == '\0') return;
    std::fprintf(stderr, "karvold: %s\n", topSaveProblem());
    // The reason in the strip's words, where the folder says it.
    int32_t error = 0;
    char text[STATUS_HOOK_SIZE];
    if (shellScoreSavable(&error)) {
        std::snprintf(text, sizeof text, "%s", notice);
    } else {
        std::snprintf(text, sizeof text, "%s: %s", notice, failureWords(error));
    }
    shellNotice(text);
}

// Ends the entry with the initials typed (or "???" when keep is 0) and puts the game on the table.
static void finishInitials(int32_t typed) {
    for (int32_t i = 0; i < 3; i++) {
        pending.initials[i] = typed ? (i <= reached ? LETTERS[letters[i]] : ' ') : '?';
    }
    pending.initials[3] = '\0';
    setPrompt(nullptr);
    std::memcpy(backBuffer.pixels, overPixels, sizeof overPixels);
    shellShowArena();
    setMode(ARCADE_PLAY);
    shellMakeDataFolder();
    // The world table's copy goes first: the sender has it from its own file.
    if (pendingRecording != nullptr) {
        shellSendToWorld(pending.initials, pendingRecording, pendingLength);
    }
    TopTable saved;
    if (saveTopEntry(&pending, pendingRecording, pendingLength, &saved)) {
        table = saved;
        tableState = TOP_READ;
        forgetChecks();
        saveTrouble("RECORDING NOT SAVED");  // the game is on the table without its recording
    } else {
        tableState = loadTopTable(&table);
        forgetChecks();
        if (tableState == TOP_UNUSABLE) {
            tableProblem();
        } else {
            saveTrouble("TABLE NOT SAVED");
        }
        if (tableState == TOP_UNUSABLE) shellNotice("TABLE NOT SAVED: IT CANNOT BE READ");
    }
}

static int32_t isFire(int32_t key) {
    return key == INPUT_KEY_Z || key == INPUT_KEY_ENTER || key == INPUT_KEY_SPACE;
}

static void initialsKey(int32_t key) {
    modeSince = now();
    if (key == INPUT_KEY_UP || key == INPUT_KEY_DOWN) {
        int32_t step = key == INPUT_KEY_UP ? 1 : LETTER_COUNT - 1;
        letters[cursor] = (letters[cursor] + step) % LETTER_COUNT;
    } else if (key == INPUT_KEY_LEFT && cursor > 0) {
        cursor--;
    } else if (key == INPUT_KEY_RIGHT && cursor < 2) {
        cursor++;
        if (cursor > reached) reached = cursor;
    } else if (isFire(key)) {
        finishInitials(1);
        return;
    }
    showInitials();
}

static void tableKey(int32_t key) {
    modeSince = now();
    if ((key == INPUT_KEY_UP || key == INPUT_KEY_DOWN) && table.count > 0) {
        selected = (selected + (key == INPUT_KEY_UP ? table.count - 1 : 1)) % table.count;
        drawTable();
    } else if (isFire(key) && table.count > 0) {
        startReplayOf(selected);
    } else {
        backToTitle();
    }
}

// The start key (Space as bound, a controller's Start or a button bound to start).
static int32_t startsGame(int32_t inputKey) {
    if (inputKey >= INPUT_KEY_PAD_A && inputKey < INPUT_KEY_STICK_LEFT) {
        return buttonAction(inputKey) == ACTION_START;
    }
    return inputKey == INPUT_KEY_SPACE;
}

void arcadeShowTable() {
    if (mode != ARCADE_PLAY || playing) return;
    keepTitle();
    selected = 0;
    showTable();
}

int32_t arcadeTakesKey(int32_t inputKey, int32_t down) {
    if (mode <= ARCADE_PLAY) {
        if (mode == ARCADE_PLAY && down) modeSince = now();  // a key keeps the title awake
        return 0;
    }
    int32_t key = keyboardKeyOf(inputKey);
    if (!down) {
        // A release still lets go of its slot; in a demo it is let go of on the title after.
        if (mode == ARCADE_DEMO || mode == ARCADE_REPLAY) {
            if (inputKey >= 0 && inputKey < INPUT_KEY_COUNT) releasedDuringDemo[inputKey] = 1;
            return 1;
        }
        return 0;
    }
    if (mode == ARCADE_INITIALS) {
        initialsKey(key);
    } else if (startsGame(inputKey)) {
        // Space starts a game from every attract screen, as the title promises: the title comes
        // back and takes the press as its own.
        backToTitle();
        shellKey(inputKey, 1);
    } else if (mode == ARCADE_TABLE) {
        tableKey(key);
    } else {
        endPlayback();
    }
    return 1;
}

int32_t arcadeTakesEscape() {
    if (mode == ARCADE_INITIALS) {
        finishInitials(0);
        return 1;
    }
    if (mode > ARCADE_INITIALS) {
        backToTitle();
        return 1;
    }
    return 0;
}

int32_t arcadeStep() {
    uint32_t since = now() - modeSince;
    switch (mode) {
    case ARCADE_INITIALS:
        if (since >= INITIALS_IDLE_MS) finishInitials(0);
        return 0;
    case ARCADE_TABLE:
        if (since >= TABLE_SHOWN_MS) {
            startDemo();
            return 0;
        }
        return checkSlice();
    case ARCADE_DEMO:
    case ARCADE_REPLAY:
        if ((mode == ARCADE_DEMO && since >= DEMO_MAX_MS) ||
            nextRecordingTick(&run) != RECORDING_TICK) {
            endPlayback();
            return 0;
        }
        tick();
        return 1;
    default:
        return 0;
    }
}

void arcadeGameStarting() {
    if (mode == ARCADE_PLAY) beginGameRecording(hiScore, speedOfPlay);
}

// The table as the folder holds it now; its recordings are checked again when it changed.
static void readTableAgain() {
    TopTable fresh;
    const int32_t state = loadTopTable(&fresh);
    if (state != tableState || !sameTopTables(&fresh, &table)) {
        table = fresh;
        tableState = state;
        forgetChecks();
        if (selected >= table.count) selected = 0;
    }
}

void arcadeTableChanged() {
    if (mode == ARCADE_OFF || !tableKept) return;
    readTableAgain();
    redrawTable();
}

int32_t arcadeIdle(int32_t ticking) {
    if (mode != ARCADE_PLAY || playing || !ticking) {
        modeSince = now();
        return mode == ARCADE_PLAY && !playing && checkSlice();
    }
    if (now() - modeSince >= TITLE_IDLE_MS && shellSettingsInForce()->attract && tableKept) {
        // Another game in the same folder may have added to the table since it was read.
        readTableAgain();
        keepTitle();
        selected = 0;
        showTable();
        return 0;
    }
    return checkSlice();
}

void arcadeClose() {
    if (mode == ARCADE_INITIALS) {
        finishInitials(0);
    } else if (mode > ARCADE_INITIALS) {
        backToTitle();
    }
}

int32_t topRecordingOf(int32_t entry, char* path, size_t size) {
    TopTable read;
    if (loadTopTable(&read) != TOP_READ || entry < 1 || entry > read.count) {
        std::fprintf(stderr, "karvold: the top-ten table has no game %d\n", entry);
        return 0;
    }
    const TopEntry* e = &read.entries[entry - 1];
    if (e->recording == TOP_NO_RECORDING || !topRecordingPath(e->recording, path, size)) {
        std::fprintf(stderr, "karvold: game %d of the top-ten table kept no recording\n", entry);
        return 0;
    }
    return 1;
}
