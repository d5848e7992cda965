// A settings file of `name = value` lines, read and written back with every other line (comments,
// names the game does not know, values it cannot read) kept as the player wrote it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "storage/replace_file.h"

// The most lines the game keeps, and the longest, terminator included. A longer file is still
// read, but never rewritten: nothing of it may be lost.
constexpr int32_t CONFIG_LINES_MAX = 256;
constexpr int32_t CONFIG_LINE_SIZE = 256;
constexpr size_t CONFIG_BYTES_MAX = static_cast<size_t>(CONFIG_LINES_MAX) * CONFIG_LINE_SIZE;
// Longest name and value of one setting, terminator included.
constexpr int32_t CONFIG_NAME_SIZE = 32;
constexpr int32_t CONFIG_VALUE_SIZE = 160;

// Each line as it stands in the file, without its line end (a CR before the LF stays).
struct ConfigFile {
    int32_t lineCount;
    char lines[CONFIG_LINES_MAX][CONFIG_LINE_SIZE];
};

enum ConfigRead : int32_t {
    CONFIG_READ_FAILED = 0,   // a regular file that cannot be read: nothing known, nothing written
    CONFIG_READ_OK,           // read (a missing file reads as empty)
    CONFIG_READ_TOO_LARGE,    // more lines, or longer ones, than the game keeps: read, kept as is
    CONFIG_READ_NOT_TEXT,     // a NUL byte: not a settings file; nothing read, kept as is
    CONFIG_READ_NOT_REGULAR,  // a device, a FIFO or a folder by that name: never written
};

// Reads path into *file (a missing name as an empty file, and so a symbolic link to anything but
// a regular file, which a save replaces). Returns a ConfigRead; only CONFIG_READ_OK leaves a
// file that a save may rewrite.
int32_t readConfigFile(const char* path, ConfigFile* file);
// Whether line is a setting, `name = value` with blanks allowed around both: name and value
// (cut to CONFIG_NAME_SIZE / CONFIG_VALUE_SIZE) come back without them. Blank lines, comments
// (the first non-blank character '#') and lines without '=' are not settings.
int32_t parseConfigLine(const char* line, char* name, char* value);
// The index of the last line that sets name (the one that wins), or -1.
int32_t findConfigLine(const ConfigFile* file, const char* name);
// Makes the last line that sets name read `name = value`, or adds that line at the end. Returns
// 0 when the file has no room for it.
int32_t setConfigLine(ConfigFile* file, const char* name, const char* value);
// The file's bytes: every line with a line end. Returns the length, or 0 when it does not fit.
size_t formatConfigFile(const ConfigFile* file, char* out, size_t size);

// One setting that the game changed, to be written into the file.
// A name's new value; a change with no name (nullptr) is comment text ('\n' between its lines)
// that a new or empty file starts with, and any other file never gets.
struct ConfigChange {
    const char* name;
    const char* value;
};

// Writes the changes into the file at path as it stands now: under the folder's lock it is read
// again (so lines another game or the player's editor wrote meanwhile stay), the changes are set
// and the whole file replaced (replaceFile). A file that cannot be read, is too large, is not
// text, is not a regular file or may not be written is left alone. Returns 1 on success, 0 when
// nothing was changed (configSaveProblem says why).
int32_t saveConfigChanges(const ReplaceTarget* target, const char* path,
                          const ConfigChange* changes, int32_t count);
// After a save that failed: the reason, the system's ("Permission denied") or the game's.
const char* configSaveProblem();
