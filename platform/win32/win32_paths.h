// Where the Windows game finds its files and keeps its own: the data folder beside the .exe
// (or --data), the high score, settings, table and recordings in %APPDATA%\karvold, or beside
// the .exe when a file named portable.txt stands there.
#pragma once
#include <cstddef>
#include <cstdint>

// Longest path of a game file, terminator included.
constexpr int32_t GAME_PATH_SIZE = 1024;

// The folder the game keeps its own files in, into out (size bytes), '/'-separated: exeFolder
// itself when portable, else appData's "karvold" (appData absolute: "C:/..." or "//server/...").
// Returns 0 when there is no such folder (no application data folder) or it does not fit.
int32_t chooseOwnFolder(const char* exeFolder, int32_t portable, const char* appData, char* out,
                        size_t size);
// Chooses the folders, once, before anything is read: the game files from dataFolder (--data)
// or the "data" folder beside the .exe. Returns 0 after one line when a name is too long or
// there is no folder for the game's own files.
int32_t chooseFolders(const char* dataFolder);
// The path of game file name, valid until the next call; "" when it would not fit.
const char* gameFile(const char* name);
// karvold.cfg in the game's own folder.
const char* settingsFile();
// Makes the folder of the game's own files (and its parent) so that a save can go in.
int32_t makeOwnFolder();
// Whether --data's folder is there and is a folder; one line when it is not.
int32_t dataFolderUsable(const char* folder);
// Whether --config may keep the settings at path: never in another of the game's own files.
int32_t mayKeepSettingsIn(const char* path);
// 1 when path is one of the game's own files (pictures, sounds, demo, settings, high score and
// its temporary names, the table and its recordings).
int32_t isGameOwnFile(const char* path);
