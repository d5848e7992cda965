// What the shell's own files share with each other (the front ends see shell/shell.h only).
#pragma once
#include <cstddef>
#include <cstdint>

#include "shell/settings.h"
#include "shell/status_words.h"

// shell.cpp: the settings in force, the strip's facts, notices and prompts, the keys to the
// rules.
Settings* shellSettingsInForce();
// The player changed the settings of changed (settingBit each): saved now, a failure said.
void saveChangedSettings(uint32_t changed);
// Puts text in place of the state words until it is called again with "" or nullptr.
void setPrompt(const char* text);
// A key event past the shell, into the key slots through the key map, recorded when it changed
// a slot (the recording file and the game in memory).
void rulesKey(int32_t inputKey, int32_t down);
// Lets go of every key slot's keys (a setup or a menu takes the keys over).
void releaseRulesKeys();
// Upper case in place, for the strip's and the screens' words.
void upperCase(char* text);
// Why a save failed, in the strip's words ("FOLDER READ-ONLY", "DISK FULL").
const char* failureWords(int32_t error);
// Whether the player paused the game by Escape or P, and un-pauses it.
int32_t gamePaused();
void playOn();
// The game speed this run plays at; set on the title.
int32_t playSpeed();

// arcade.cpp: the table, the initials, the attract cycle and the table's replays.
// tableKept 0: no table is kept (no files), so no initials, no attract cycle, an empty table.
void openArcade(int32_t on, int32_t speed, int32_t tableKept);
void setArcadeSpeed(int32_t speed);
int32_t arcadeOn();
int32_t arcadeBusy();
int32_t arcadeStep();
int32_t arcadeIdle(int32_t ticking);
void arcadeGameStarting();
void arcadeGameOver();
int32_t arcadeTakesKey(int32_t inputKey, int32_t down);
int32_t arcadeTakesEscape();
void arcadeClose();
// Keeps the title awake: the attract cycle waits 10 s from now.
void arcadeStayAwake();
// The table screen from the title's menu.
void arcadeShowTable();
// The table in the folder changed behind the game: read it again (and draw it when shown).
void arcadeTableChanged();
// Whether the idle title stands (no game, the arcade not busy).
int32_t arcadeOnTitle();
// The title as the rules drew it, put aside and back (a menu screen covers it meanwhile).
void keepTitle();
void putTitleBack();

// game_record.cpp: the game in memory, for the table.
void beginGameRecording(int32_t hiScoreAtStart, int32_t speed);
void gameRecordKey(int32_t keyboardKey, int32_t down);
void gameRecordTick();
const char* endGameRecording(size_t* length);
void dropGameRecording();

// keysetup.cpp: the key and the button setup.
void openKeySetup();
void openButtonSetup();
int32_t keySetupOpen();
int32_t buttonSetupOpen();
int32_t buttonSetupPress(int32_t inputKey);
void closeSetups();
// The controller's button bindings in force, and the action a button stands for (-1 none).
int32_t buttonAction(int32_t inputKey);
// A button's name as the settings file writes it ("A", "DPAD UP"); nullptr for no button.
const char* buttonName(int32_t inputKey);

// menu.cpp: the menus, the options, the help screen.
enum MenuId : int32_t {
    MENU_NONE,
    MENU_TITLE,
    MENU_PAUSE,
    MENU_OPTIONS,
    MENU_KEYS,
    MENU_HELP,
    MENU_COUNT,
};
void openMenus(int32_t on);
// The title's menu, drawn over the title picture once it stands.
void drawTitleMenu();
// Opens the pause menu over the game (a first Escape); closes whatever menu is open.
void openPauseMenu();
void closeMenus();
// The screen open (a MenuId), MENU_NONE for none.
int32_t menuOpen();
int32_t menuTakesKey(int32_t inputKey);
int32_t menuTakesEscape();
int32_t menuPointer(int32_t x, int32_t y, int32_t clicked);
void openHelp();
// The keys screen is drawn again (a setup step changed what it lists).
void redrawMenu();

// shell.cpp: what the window's keys and the options change, each saved and said in the strip.
void shellStepSpeed();
void shellStepVolume(int32_t up);
void shellToggleMute();
void shellToggleCalm();
void shellToggleStrip();
void shellToggleFullscreen();
void shellStepSize(int32_t step);

// keysetup.cpp: every key and button as the game comes; an action's keys or buttons as the
// screens list them ("LEFT, A, KEYPAD 4", "NONE"); the action a button has by default.
void restoreDefaultBindings();
struct ActionKeys;
void listBound(const ActionKeys* keys, char* out, size_t size);
int32_t defaultButtonAction(int32_t inputKey);

// What the screens show, for the tests as much as for the drawers: the item chosen in the menu
// that takes keys now (-1 for none), the table's chosen row, and the help's lines (count; line i
// into out).
int32_t menuChoice();
int32_t arcadeTableChoice();
int32_t helpLineCount();
void helpLine(int32_t i, char* out, size_t size);
