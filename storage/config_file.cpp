// The settings file's lines: read, looked up, set and written back whole.
#include "storage/config_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "storage/file_ops.h"

// One more byte than the game keeps, to tell a file that fits from one that does not.
static char fileBytes[CONFIG_BYTES_MAX + 1];
// The file as it stands at a save; file-level, as it is too large for the stack.
static ConfigFile current;

int32_t readConfigFile(const char* path, ConfigFile* file) {
    file->lineCount = 0;
    struct stat info;
    // lstat looks at the name itself, so a FIFO or a folder stops here, while a link goes on to
    // fileReadHead, which reads a target that is not a regular file as empty.
    if (lstat(path, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        return CONFIG_READ_NOT_REGULAR;
    }
    size_t got = 0;
    if (!fileReadHead(path, fileBytes, sizeof fileBytes, &got)) {
        return CONFIG_READ_FAILED;
    }
    // Lines are kept as C strings, so a NUL would hide the rest of its line and a rewrite would
    // lose it.
    if (std::memchr(fileBytes, '\0', got) != nullptr) {
        return CONFIG_READ_NOT_TEXT;
    }
    int32_t result = got > CONFIG_BYTES_MAX ? CONFIG_READ_TOO_LARGE : CONFIG_READ_OK;
    size_t at = 0;
    while (at < got && at < CONFIG_BYTES_MAX) {
        const char* start = fileBytes + at;
        const char* end = static_cast<const char*>(std::memchr(start, '\n', got - at));
        size_t length = end != nullptr ? static_cast<size_t>(end - start) : got - at;
        // Steps past the line end using the full length, before any cut below. "a\nb" gives two
        // lines, and so does "a\nb\n": a final line end adds no empty line.
        at += length + 1;
        if (file->lineCount == CONFIG_LINES_MAX) {
            return CONFIG_READ_TOO_LARGE;
        }
        if (length >= static_cast<size_t>(CONFIG_LINE_SIZE)) {
            result = CONFIG_READ_TOO_LARGE;  // the start of it is still read
            length = CONFIG_LINE_SIZE - 1;
        }
        char* line = file->lines[file->lineCount++];
        std::memcpy(line, start, length);
        line[length] = '\0';
    }
    return result;
}

// CR counts as a blank, so values from a file with CRLF line ends come out without it.
static int32_t isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Copies [start, end) without the blanks around it into out (size bytes), cut to fit.
static void copyTrimmed(const char* start, const char* end, char* out, size_t size) {
    while (start < end && isBlank(*start)) start++;
    while (end > start && isBlank(end[-1])) end--;
    size_t length = static_cast<size_t>(end - start);
    if (length >= size) length = size - 1;
    std::memcpy(out, start, length);
    out[length] = '\0';
}

int32_t parseConfigLine(const char* line, char* name, char* value) {
    const char* c = line;
    while (isBlank(*c)) c++;
    if (*c == '\0' || *c == '#') {
        return 0;
    }
    // The first '=' splits the line, so a value may hold more of them: "a = b=c" gives "a" and
    // "b=c".
    const char* equals = std::strchr(c, '=');
    if (equals == nullptr) {
        return 0;
    }
    copyTrimmed(c, equals, name, CONFIG_NAME_SIZE);
    copyTrimmed(equals + 1, equals + std::strlen(equals), value, CONFIG_VALUE_SIZE);
    // A line such as "= 5" has no name and does not count, though both buffers have been written
    // by then.
    return name[0] != '\0';
}

int32_t findConfigLine(const ConfigFile* file, const char* name) {
    char lineName[CONFIG_NAME_SIZE];
    char value[CONFIG_VALUE_SIZE];
    // Searching from the end finds the line that wins among duplicates, so a change lands where it
    // takes effect and earlier ones stay untouched.
    for (int32_t i = file->lineCount - 1; i >= 0; i--) {
        if (parseConfigLine(file->lines[i], lineName, value) && std::strcmp(lineName, name) == 0) {
            return i;
        }
    }
    return -1;
}

int32_t setConfigLine(ConfigFile* file, const char* name, const char* value) {
    int32_t index = findConfigLine(file, name);
    if (index < 0) {
        if (file->lineCount == CONFIG_LINES_MAX) {
            return 0;
        }
        index = file->lineCount++;
    }
    // On failure the line is left cut, and perhaps newly added, so the caller must drop the whole
    // ConfigFile, as rewriteFile does.
    int n = std::snprintf(file->lines[index], CONFIG_LINE_SIZE, "%s = %s", name, value);
    return n >= 0 && n < CONFIG_LINE_SIZE;
}

size_t formatConfigFile(const ConfigFile* file, char* out, size_t size) {
    size_t used = 0;
    for (int32_t i = 0; i < file->lineCount; i++) {
        size_t length = std::strlen(file->lines[i]);
        if (used + length + 1 > size) {
            return 0;
        }
        std::memcpy(out + used, file->lines[i], length);
        used += length;
        out[used++] = '\n';
    }
    return used;
}

// The lines of text ('\n' between them) at the file's end, as they are.
static int32_t addCommentLines(ConfigFile* file, const char* text) {
    // A '\n' at the very end of text adds no empty line, but two in a row keep the blank line
    // between them.
    while (*text != '\0') {
        const char* end = std::strchr(text, '\n');
        size_t length = end != nullptr ? static_cast<size_t>(end - text) : std::strlen(text);
        if (file->lineCount == CONFIG_LINES_MAX || length >= CONFIG_LINE_SIZE) return 0;
        std::memcpy(file->lines[file->lineCount], text, length);
        file->lines[file->lineCount][length] = '\0';
        file->lineCount++;
        text += length + (end != nullptr ? 1 : 0);
    }
    return 1;
}

// Why the last save failed.
static char saveProblem[96] = "";
static const char NO_ROOM[] = "no room for the change (256 lines of 255 characters at most)";

const char* configSaveProblem() { return saveProblem; }

// Notes why the save failed; returns 0 for the caller to return.
static int32_t failSave(const char* reason) {
    // The reason is copied because text from strerror may be overwritten by a later call.
    std::snprintf(saveProblem, sizeof saveProblem, "%s", reason);
    return 0;
}

static int32_t failSaveErrno(int error) {
    return failSave(error != 0 ? std::strerror(error) : "the file system refused");
}

// Every check and change is made in memory first, and each failure returns before replaceFile, so
// the file on disk stays as it was. The work goes through the shared buffers current and
// fileBytes, so two saves must not overlap.
static int32_t rewriteFile(const ReplaceTarget* target, const char* path,
                           const ConfigChange* changes, int32_t count, int32_t locked) {
    if (!mayReplace(path)) {
        return failSaveErrno(errno);
    }
    switch (readConfigFile(path, &current)) {
    case CONFIG_READ_OK:
        break;
    case CONFIG_READ_TOO_LARGE:
        return failSave("it is larger than the game keeps");
    case CONFIG_READ_NOT_TEXT:
        return failSave("it is not a settings file (a NUL byte)");
    case CONFIG_READ_NOT_REGULAR:
        return failSave("not a regular file");
    default:
        return failSaveErrno(errno);
    }
    // Taken before the loop, since the first setting added would make the file look used and the
    // comment text after it would be skipped.
    const int32_t fresh = current.lineCount == 0;
    for (int32_t i = 0; i < count; i++) {
        if (changes[i].name == nullptr) {
            if (fresh && !addCommentLines(&current, changes[i].value)) return failSave(NO_ROOM);
            continue;
        }
        if (!setConfigLine(&current, changes[i].name, changes[i].value)) {
            return failSave(NO_ROOM);
        }
    }
    // The bytes read are already split into current, so their buffer can be used again for the
    // output. 256 lines of 255 characters, each with a line end, make 65536 bytes and fit.
    size_t length = formatConfigFile(&current, fileBytes, sizeof fileBytes);
    // A length of 0 is also right for a file without lines; only with lines present does it mean a
    // lack of room.
    if (length == 0 && current.lineCount > 0) {
        return failSave(NO_ROOM);
    }
    return replaceFile(target, path, fileBytes, length, locked) || failSaveErrno(errno);
}

int32_t saveConfigChanges(const ReplaceTarget* target, const char* path,
                          const ConfigChange* changes, int32_t count) {
    saveProblem[0] = '\0';
    // Without the lock the save still happens, as the high score's does.
    int lock = -1;
    // Held from the read to the replacement, so that another holder of the lock cannot save in
    // between and have its lines overwritten.
    int32_t locked = fileLockFolder(target->folder, &lock);
    int32_t saved = rewriteFile(target, path, changes, count, locked);
    if (locked) {
        fileUnlockFolder(lock);
    }
    return saved;
}
