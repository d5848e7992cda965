// The shell's logic without a front end: the menus by keys, buttons and the pointer, the attract
// cycle's timing and Space from every attract screen, the pause menu and the Escape pair, the
// notices' queue, the setup's refusals and its file round trip, and the help.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "draw/frame.h"
#include "game/game.h"
#include "input/bindings.h"
#include "input/keys.h"
#include "platform/headless/headless.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/shell_parts.h"
#include "shell/title_row.h"
#include "storage/hiscore.h"
#include "storage/top_table.h"
#include "tests/shell/front_stub.h"
#include "tests/text_files.h"

namespace {

void press(int32_t inputKey) {
    shellKey(inputKey, 1);
    shellKey(inputKey, 0);
}

class Shell : public testing::Test {
protected:
    std::string folder;
    Settings settings;

    void SetUp() override {
        char name[] = "/tmp/karvold-shell-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        ASSERT_TRUE(setHiScoreFolder(folder.c_str()));
        stub.gameFiles = folder;
        stubReset();
        writeAll(folder + "/karv_demo.rec", readAll(KARVOLD_SOURCE_DIR "/assets/karv_demo.rec"));
        ASSERT_TRUE(useSettingsFile((folder + "/karvold.cfg").c_str()));
    }

    void TearDown() override {
        shellClose();
        std::string command = "rm -rf '" + folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // The game as it opens, at speed (per cent), on its title with the title's menu row.
    void open(int32_t speed = 100) {
        loadSettings(&settings);
        settings.speed = speed;
        bindings = settings.keys;
        resetRules();
        headlessReset();
        ASSERT_TRUE(initSession());
        framePeriodMs = speedPeriodMs(speed);
        const ShellSetup setup = {&settings, 0, speed, 0, 0};
        initShell(&setup);
        shellTick();  // the title picture, and the menu row over it
        ASSERT_EQ(playing, 0);
    }

    void startGame() {
        press(INPUT_KEY_SPACE);
        shellTick();
        ASSERT_EQ(playing, 1);
        shellTick();
    }

    // The table the idle title shows after its 10 s, with the clock set.
    void idleUntilTable() {
        headlessClock = 1000000;
        arcadeStayAwake();
        headlessClock += 10000;
        shellIdle();
        ASSERT_TRUE(shellBusy());
    }

    // The table's recordings checked behind the title, the attract cycle held off meanwhile.
    void checkTable() {
        for (int32_t i = 0; i < 100000; i++) {
            arcadeStayAwake();
            if (!shellIdle()) return;
        }
        FAIL() << "the checks never ended";
    }
};

TEST_F(Shell, TitleMenuWrapsAroundByKeyButtonAndPointer) {
    struct Case {
        const char* what;
        std::vector<int32_t> keys;
        int32_t chosen;
    };
    const Case cases[] = {
        {"Right six times is round to PLAY",
         {INPUT_KEY_RIGHT, INPUT_KEY_RIGHT, INPUT_KEY_RIGHT, INPUT_KEY_RIGHT, INPUT_KEY_RIGHT,
          INPUT_KEY_RIGHT},
         0},
        {"Left from PLAY is QUIT", {INPUT_KEY_LEFT}, 5},
        {"Up from PLAY is QUIT", {INPUT_KEY_UP}, 5},
        {"the d-pad", {INPUT_KEY_PAD_RIGHT, INPUT_KEY_PAD_RIGHT}, 2},
        {"the stick", {INPUT_KEY_STICK_DOWN, INPUT_KEY_STICK_LEFT, INPUT_KEY_STICK_LEFT}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        for (int32_t key : c.keys) press(key);
        EXPECT_EQ(menuChoice(), c.chosen);
        EXPECT_EQ(menuOpen(), MENU_NONE);
        EXPECT_EQ(keys[KEY_LEFT].held + keys[KEY_RIGHT].held + keys[KEY_UP].pressed, 0);
        shellClose();
    }
    // The pointer: over an item it chooses it, a click takes it.
    open();
    Surface scratch = {new uint32_t[ARENA_SIZE * ARENA_SIZE], ARENA_SIZE, ARENA_SIZE, ARENA_SIZE};
    int32_t left[TITLE_ROW_COUNT];
    int32_t right[TITLE_ROW_COUNT];
    drawTitleRow(&scratch, 0, left, right);
    delete[] scratch.pixels;
    EXPECT_TRUE(shellPointer((left[3] + right[3]) / 2, TITLE_ROW_TOP + 3, 0));
    EXPECT_EQ(menuChoice(), 3);
    EXPECT_FALSE(shellPointer(128, 100, 1));  // the title picture itself is no item
    EXPECT_TRUE(shellPointer((left[3] + right[3]) / 2, TITLE_ROW_TOP + 3, 1));
    EXPECT_EQ(menuOpen(), MENU_KEYS);
    EXPECT_TRUE(shellPointer((left[5] + right[5]) / 2, 4, 1));  // beside the items: the screen's
    EXPECT_EQ(menuOpen(), MENU_KEYS);
    EXPECT_EQ(stub.closeRequests, 0);
}

TEST_F(Shell, OptionsChangeOnTheSpotAndBackReturns) {
    open();
    press(INPUT_KEY_RIGHT);
    press(INPUT_KEY_RIGHT);
    press(INPUT_KEY_ENTER);
    ASSERT_EQ(menuOpen(), MENU_OPTIONS);
    // Ten items: Down ten times is round to the first, Up from it the last.
    for (int32_t i = 0; i < 10; i++) press(INPUT_KEY_DOWN);
    EXPECT_EQ(menuChoice(), 0);
    press(INPUT_KEY_PAD_UP);
    EXPECT_EQ(menuChoice(), 9);
    press(INPUT_KEY_PAD_DOWN);
    // The volume, first: Left steps it down, saved at once.
    press(INPUT_KEY_LEFT);
    EXPECT_EQ(settings.volume, 90);
    EXPECT_NE(stub.savedBits & settingBit(SETTING_VOLUME), 0u);
    // The attract cycle, ninth: fire turns it off.
    for (int32_t i = 0; i < 8; i++) press(INPUT_KEY_DOWN);
    press(INPUT_KEY_PAD_A);
    EXPECT_EQ(settings.attract, 0);
    Settings reread;
    loadSettings(&reread);
    EXPECT_EQ(reread.attract, 0);
    EXPECT_EQ(reread.volume, 90);
    // Pausing without the focus, eighth: fire turns it off.
    press(INPUT_KEY_UP);
    press(INPUT_KEY_ENTER);
    EXPECT_EQ(settings.focusPause, 0);
    // B goes back to the title's row, where the options were chosen.
    press(INPUT_KEY_PAD_B);
    EXPECT_EQ(menuOpen(), MENU_NONE);
    EXPECT_EQ(menuChoice(), 2);
    press(INPUT_KEY_ENTER);
    EXPECT_EQ(menuOpen(), MENU_OPTIONS);
    shellCommand(SHELL_ESCAPE);  // Escape goes back too, and closes nothing
    EXPECT_EQ(menuOpen(), MENU_NONE);
    EXPECT_EQ(stub.closeRequests, 0);
    shellCommand(SHELL_ESCAPE);  // on the title it closes at once
    EXPECT_EQ(stub.closeRequests, 1);
}

TEST_F(Shell, WithoutTheFocusTheGameStandsStillAsTheOptionSays) {
    open();
    startGame();
    shellCommand(SHELL_FOCUS_LOST);
    EXPECT_FALSE(shellRulesMayRun());
    EXPECT_EQ(stateLine(), "PAUSED - CLICK TO PLAY");
    shellCommand(SHELL_FOCUS_GAINED);
    EXPECT_TRUE(shellRulesMayRun());
    settings.focusPause = 0;
    shellCommand(SHELL_FOCUS_LOST);
    EXPECT_TRUE(shellRulesMayRun());
    EXPECT_EQ(stateLine(), "");
}

TEST_F(Shell, AttractCycleWaitsTenSecondsAndSpaceStartsAGameFromEveryScreen) {
    open();
    headlessClock = 50000;
    arcadeStayAwake();
    headlessClock = 50000 + 9999;
    shellIdle();
    EXPECT_FALSE(shellBusy()) << "the table came before 10 s";
    headlessClock = 50000 + 10000;
    shellIdle();
    EXPECT_TRUE(shellBusy()) << "no table after 10 s";
    shellClose();

    struct Case {
        const char* what;
        int32_t demo;
        int32_t key;
    };
    const Case cases[] = {
        {"Space on the table", 0, INPUT_KEY_SPACE},
        {"Start on the table", 0, INPUT_KEY_PAD_START},
        {"Space in the demo", 1, INPUT_KEY_SPACE},
        {"Start in the demo", 1, INPUT_KEY_PAD_START},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        idleUntilTable();
        if (c.demo) {
            headlessClock += 10000;
            shellStep();
            ASSERT_EQ(stateLine(), "DEMO");
        }
        shellKey(c.key, 1);
        EXPECT_FALSE(shellBusy());
        shellTick();
        EXPECT_EQ(playing, 1) << "no game started";
        shellKey(c.key, 0);
        shellClose();
    }
    // Any other key brings the title back and starts nothing.
    open();
    idleUntilTable();
    press(INPUT_KEY_OTHER);
    EXPECT_FALSE(shellBusy());
    shellTick();
    EXPECT_EQ(playing, 0);
}

TEST_F(Shell, DemoSkipsARecordingKnownToFailAndGivesBackThePlayersSpeed) {
    // The table's one game claims a score its recording never reaches; that recording starts
    // from a high score of 777, the shipped demo from 0.
    std::string demo = readAll(folder + "/karv_demo.rec");
    const std::string header = "# hiscore 0\n";
    ASSERT_NE(demo.find(header), std::string::npos);
    demo.replace(demo.find(header), header.size(), "# hiscore 777\n");
    ASSERT_EQ(mkdir((folder + "/recordings").c_str(), 0700), 0);
    writeAll(folder + "/recordings/1.rec", demo);
    writeAll(folder + "/karv_top.txt", "karvold top-ten 1\n999 9 BAD 2026-12-18 100 1\nend\n");
    open(60);
    checkTable();
    idleUntilTable();
    headlessClock += 10000;
    shellStep();
    ASSERT_EQ(stateLine(), "DEMO");
    EXPECT_EQ(hiScore, 0) << "the demo is the recording that fails";
    EXPECT_EQ(framePeriodMs, 35) << "the demo plays at its own speed";
    press(INPUT_KEY_OTHER);
    EXPECT_FALSE(shellBusy());
    EXPECT_EQ(framePeriodMs, 58) << "the title is not back at the player's speed";
}

TEST_F(Shell, InitialsStepBackwardsAndEscapeKeepsQuestionMarks) {
    open();
    startGame();
    std::vector<uint32_t> over(backBuffer.pixels, backBuffer.pixels + ARENA_SIZE * ARENA_SIZE);
    score = 5;
    gameOver = 1;
    arcadeGameOver();
    const std::string prompt = "NEW HIGH SCORE - YOUR INITIALS: ";
    EXPECT_EQ(stateLine(), prompt + "A__");
    press(INPUT_KEY_DOWN);  // back from A to the last letter, the space
    EXPECT_EQ(stateLine(), prompt + " __");
    press(INPUT_KEY_UP);
    press(INPUT_KEY_UP);
    EXPECT_EQ(stateLine(), prompt + "B__");
    EXPECT_EQ(keys[KEY_UP].held + keys[KEY_DOWN].held, 0);
    shellCommand(SHELL_ESCAPE);
    EXPECT_EQ(stub.closeRequests, 0);
    TopTable table;
    ASSERT_EQ(loadTopTable(&table), TOP_READ);
    ASSERT_EQ(table.count, 1);
    EXPECT_STREQ(table.entries[0].initials, "???");
    // The box over the game-over picture is gone again.
    EXPECT_TRUE(std::equal(over.begin(), over.end(), backBuffer.pixels));
}

TEST_F(Shell, TableUpAndDownMoveTheRightWay) {
    writeAll(folder + "/karv_top.txt",
             "karvold top-ten 1\n30 3 AAA 2026-12-18 100 -\n20 2 BBB 2026-12-18 100 -\n"
             "10 1 CCC 2026-12-18 100 -\nend\n");
    open();
    press(INPUT_KEY_RIGHT);
    press(INPUT_KEY_ENTER);  // TOP TEN
    ASSERT_TRUE(shellBusy());
    EXPECT_EQ(arcadeTableChoice(), 0);
    const int32_t moves[][2] = {{INPUT_KEY_DOWN, 1}, {INPUT_KEY_DOWN, 2}, {INPUT_KEY_DOWN, 0},
                                {INPUT_KEY_UP, 2},   {INPUT_KEY_UP, 1},   {INPUT_KEY_PAD_UP, 0}};
    for (const auto& move : moves) {
        press(move[0]);
        EXPECT_EQ(arcadeTableChoice(), move[1]) << "after key " << move[0];
    }
}

TEST_F(Shell, PauseMenuOverTheGameAndTheEscapePair) {
    open();
    startGame();
    std::vector<uint32_t> game(backBuffer.pixels, backBuffer.pixels + ARENA_SIZE * ARENA_SIZE);
    shellCommand(SHELL_ESCAPE);
    EXPECT_EQ(menuOpen(), MENU_PAUSE);
    EXPECT_EQ(stateLine(), "ESCAPE AGAIN TO QUIT - P TO PLAY ON");
    EXPECT_FALSE(shellRulesMayRun());
    // The pause menu wraps: Down four times is RESUME again; Start resumes.
    for (int32_t i = 0; i < 4; i++) press(INPUT_KEY_DOWN);
    EXPECT_EQ(menuChoice(), 0);
    press(INPUT_KEY_PAD_START);
    EXPECT_EQ(menuOpen(), MENU_NONE);
    EXPECT_TRUE(shellRulesMayRun());
    EXPECT_TRUE(std::equal(game.begin(), game.end(), backBuffer.pixels));
    EXPECT_EQ(keys[KEY_START].pressed + keys[KEY_FIRE].pressed, 0)
        << "the menu's keys reached the game";
    // OPTIONS and back come to the pause menu; a second Escape there quits.
    shellCommand(SHELL_ESCAPE);
    press(INPUT_KEY_DOWN);
    press(INPUT_KEY_ENTER);
    EXPECT_EQ(menuOpen(), MENU_OPTIONS);
    shellCommand(SHELL_ESCAPE);
    EXPECT_EQ(menuOpen(), MENU_PAUSE);
    EXPECT_EQ(stub.closeRequests, 0);
    shellCommand(SHELL_ESCAPE);
    EXPECT_EQ(stub.closeRequests, 1);
    // QUIT in the menu quits as well.
    stubReset();
    shellCommand(SHELL_PAUSE);
    shellCommand(SHELL_PAUSE);
    shellCommand(SHELL_ESCAPE);
    press(INPUT_KEY_UP);
    press(INPUT_KEY_ENTER);
    EXPECT_EQ(stub.closeRequests, 1);
}

TEST_F(Shell, NoticesQueueAndNeverHideTheEscapeQuestion) {
    open();
    stub.saveError = EROFS;
    headlessClock = 10000;
    shellCommand(SHELL_VOLUME_DOWN);
    EXPECT_EQ(stateLine(), "VOLUME 90");
    headlessClock += 2400;
    EXPECT_EQ(stateLine(), "VOLUME 90");
    headlessClock += 200;
    EXPECT_EQ(stateLine(), "SETTINGS NOT SAVED: FOLDER READ-ONLY");
    headlessClock += 2600;
    EXPECT_EQ(stateLine().rfind("SPACE: PLAY", 0), 0u);
    stub.saveError = 0;
    // In a game, with the first Escape's question standing, a long notice waits its turn.
    startGame();
    shellCommand(SHELL_ESCAPE);
    shellNotice("TABLE NOT SAVED: FOLDER READ-ONLY");
    headlessClock += 10000;
    EXPECT_EQ(stateLine(), "ESCAPE AGAIN TO QUIT - P TO PLAY ON");
    headlessClock += 10000;
    EXPECT_EQ(stateLine(), "ESCAPE AGAIN TO QUIT - P TO PLAY ON");
    shellCommand(SHELL_PAUSE);  // plays on
    EXPECT_EQ(stateLine(), "TABLE NOT SAVED: FOLDER READ-ONLY");
}

TEST_F(Shell, SetupRefusesWhatTheFileCannotHoldAndSavesKeysAndButtons) {
    open();
    ASSERT_TRUE(shellCommand(SHELL_KEY_SETUP));
    EXPECT_EQ(stateLine(), "PRESS A KEY FOR UP (NOW UP, W, KEYPAD 8)");
    const struct {
        const char* name;
        int32_t kind;
        const char* said;
    } refused[] = {
        {"Left Shift", SETUP_KEY_MODIFIER, "LEFT SHIFT IS A MODIFIER - PRESS A KEY FOR UP"},
        {",", SETUP_KEY_PLAIN, ", CANNOT BE SAVED - PRESS A KEY FOR UP"},
        {"S", SETUP_KEY_PLAIN, "S IS FOR DOWN - PRESS A KEY FOR UP"},
        {"Num Lock", SETUP_KEY_IGNORED, "S IS FOR DOWN - PRESS A KEY FOR UP"},
    };
    for (const auto& key : refused) {
        SCOPED_TRACE(key.name);
        EXPECT_TRUE(shellSetupKey(key.name, key.kind));
        EXPECT_EQ(stateLine(), key.said);
    }
    EXPECT_TRUE(shellSetupKey("Q", SETUP_KEY_PLAIN));
    EXPECT_EQ(stateLine().rfind("PRESS A KEY FOR DOWN", 0), 0u);
    for (int32_t i = 0; i < 5; i++) shellSetupKey("Escape", SETUP_KEY_ESCAPE);
    EXPECT_FALSE(shellSetupRunning());
    EXPECT_EQ(stateLine(), "KEYS SET");
    // The buttons: Y for fire, every other action kept with Back.
    openButtonSetup();
    EXPECT_EQ(stateLine(), "PRESS A BUTTON FOR UP (NOW DPAD UP)");
    for (int32_t i = 0; i < 4; i++) shellKey(INPUT_KEY_PAD_BACK, 1);
    shellKey(INPUT_KEY_PAD_A, 1);  // A is fire's already: it stays, the turn passes
    shellKey(INPUT_KEY_PAD_BACK, 1);
    EXPECT_FALSE(shellSetupRunning());
    openButtonSetup();
    for (int32_t i = 0; i < 4; i++) shellKey(INPUT_KEY_PAD_BACK, 1);
    shellKey(INPUT_KEY_PAD_START, 1);  // Start is start's: refused for fire
    EXPECT_EQ(stateLine(), "START IS FOR START - PRESS A BUTTON FOR FIRE");
    shellKey(INPUT_KEY_PAD_Y, 1);
    shellKey(INPUT_KEY_PAD_BACK, 1);
    EXPECT_FALSE(shellSetupRunning());
    // Both are in the file, read back as the next start reads them.
    Settings reread;
    ASSERT_TRUE(loadSettings(&reread));
    EXPECT_TRUE(actionHolds(&reread.keys.actions[ACTION_UP], "Q"));
    EXPECT_TRUE(actionHolds(&reread.buttons.actions[ACTION_FIRE], "Y"));
    EXPECT_TRUE(actionHolds(&reread.buttons.actions[ACTION_FIRE], "A"));
    EXPECT_EQ(reread.buttons.actions[ACTION_UP].count, 1);
    // The remapped button fires in a game; Y was no key's before.
    startGame();
    shellKey(INPUT_KEY_PAD_Y, 1);
    EXPECT_EQ(keys[KEY_FIRE].held, 1);
    shellKey(INPUT_KEY_PAD_Y, 0);
    EXPECT_EQ(keys[KEY_FIRE].held, 0);
}

TEST_F(Shell, HelpListsEveryKeyAndButtonAsBoundNow) {
    open();
    shellCommand(SHELL_KEY_SETUP);
    shellSetupKey("Q", SETUP_KEY_PLAIN);
    for (int32_t i = 0; i < 5; i++) shellSetupKey("Escape", SETUP_KEY_ESCAPE);
    shellCommand(SHELL_HELP);
    EXPECT_EQ(menuOpen(), MENU_HELP);
    std::string all;
    for (int32_t i = 0; i < helpLineCount(); i++) {
        char line[128];
        helpLine(i, line, sizeof line);
        EXPECT_LE(std::strlen(line), 42u) << line;  // a line of the arena
        all += std::string(line) + "\n";
    }
    EXPECT_NE(all.find("UP         Q, UP, W, KEYPAD 8 / DPAD UP\n"), std::string::npos) << all;
    EXPECT_NE(all.find("FIRE       Z, RETURN, KEYPAD 0"), std::string::npos) << all;
    EXPECT_NE(all.find("/ A, B, X"), std::string::npos) << all;
    EXPECT_NE(all.find("F3: GAME SPEED"), std::string::npos) << all;
    EXPECT_NE(all.find("ESCAPE"), std::string::npos) << all;
}

}  // namespace
