// The high-score file "karv_s.dat": one signed 32-bit value, least significant byte first.
#pragma once
#include <cstdint>

// Longest path of the file, its terminator included.
constexpr int32_t HISCORE_PATH_SIZE = 4096;

// Keeps the file in folder ("" for the working directory, as before any call) from now on.
// Returns 0, and reads and saves nothing, when the path would not fit HISCORE_PATH_SIZE.
int32_t setHiScoreFolder(const char* folder);
// The path of name inside that folder, into out (HISCORE_PATH_SIZE bytes), and the folder itself
// (".", the working directory, when none was named), for the files kept beside the score.
// Returns 0 when the path does not fit or the folder is unusable.
int32_t hiScoreFolderPath(char* out, const char* name);
const char* hiScoreFolder();
// The stored value, or 0 when the file is missing, unreadable, shorter than four bytes or not
// a regular file (a FIFO or a device is never opened, so this cannot block).
int32_t loadHiScore();
// Stores the larger of value and what the file holds at this moment (read as loadHiScore
// reads it), so a close never lowers the best another game stored meanwhile. The file always
// holds the old or the new value: the bytes go to a new temporary file in the same folder,
// which is synced and renamed over the old one, all under the folder's lock so that two games
// closing at once cannot interleave. A file that is there but cannot be read or written is
// left alone. A symbolic link of that name is followed: the file it leads to is replaced, with
// the temporary file beside it, when it is in a folder of the user's own. Returns 1 on success,
// 0 when nothing was changed (hiScoreSaveProblem says why).
int32_t saveHiScore(int32_t value);
// After a save that failed: "cannot save the high score to 'FILE': REASON".
const char* hiScoreSaveProblem();
// 1 when path names the high-score file, the file its link leads to, or a name a save gives its
// temporary file (compared by device and inode, or by folder and name for what is not there).
int32_t isHiScoreName(const char* path);
