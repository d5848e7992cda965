// Where the window game finds its files and keeps its high score.
#pragma once
#include <cstdint>

// Chooses the folders, once, before anything is read. The game files come from dataFolder when
// it is not nullptr (--data); otherwise from the working directory when "karv.bmp" is there (a
// portable game, whose high score stays beside it); otherwise from the installed data folder
// beside the program (KARVOLD_DATA_FROM_BIN from its folder). Outside the portable case the high
// score lives in $XDG_DATA_HOME/karvold, or ~/.local/share/karvold when that variable is unset
// or not an absolute path. Returns 0 when a folder's name is too long to use.
int32_t chooseFolders(const char* dataFolder);
// The path of the game file name in the chosen folder, valid until the next call; "" (which
// opens nothing) when it would be too long.
const char* gameFile(const char* name);
// Makes the high score's folder and its missing parents (0700, as the XDG folders ask), so
// that the save can go in; nothing to do in the portable case. Returns 0 when it cannot.
int32_t makeHiScoreFolder();
// The settings file's usual path, valid for the run: karvold.cfg beside a portable game's files,
// else in $XDG_CONFIG_HOME/karvold, or ~/.config/karvold when that variable is unset or not an
// absolute path. nullptr when there is no home to keep it in. After chooseFolders.
const char* settingsFile();
// Makes the folder of path and its missing parents (0700). Returns 0 when it cannot.
int32_t makeFolderOf(const char* path);
// 1 when path is one of the files the game itself reads or writes: the pictures, the sounds, the
// controller file, the demo, the usual settings file and the one in use, the high-score file and
// the top-ten table with their temporary names, the table's recordings (by device and inode, or by
// folder and name for those not made yet). Valid once the folders are chosen.
int32_t isGameOwnFile(const char* path);
// 1 when --config may name path: it is none of the game's own files but the usual settings file
// itself (its temporary names are the usual file's saves').
int32_t mayKeepSettingsIn(const char* path);
