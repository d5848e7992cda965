// The top-ten table: its text format, the merge of two tables, and the files, written the way the
// high score is (a synced temporary file renamed into place, under the folder's lock).
#include "storage/top_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/game_speed.h"
#include "storage/file_ops.h"
#include "storage/folder_ops.h"
#include "storage/hiscore.h"
#include "storage/replace_file.h"

static const char TOP_NAME[] = "karv_top.txt";
static const char RECORDINGS_NAME[] = "recordings";
// The first line: the format's name and version. Another version is a foreign file.
static const char TOP_HEADER[] = "karvold top-ten 1";
// The last line: a table cut short lacks it.
static const char TOP_END[] = "end";
constexpr int32_t RECORDING_NUMBER_MAX = 999999;
// The highest level the table takes, as many digits as its column shows: a level costs a game
// at least a few hundred ticks, so no game the table's check believes (ten million ticks) gets
// near it.
constexpr int32_t TOP_LEVEL_MAX = 99999;

int32_t validInitials(const char* initials) {
    if (std::strcmp(initials, "???") == 0) {
        return 1;
    }
    for (int32_t i = 0; i < 3; i++) {
        char c = initials[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ')) {
            return 0;
        }
    }
    return initials[3] == '\0';
}

// A decimal number from min to max, the whole word. Returns 0 for anything else.
static int32_t readNumber(const char* word, int32_t min, int32_t max, int32_t* value) {
    if (*word == '\0' || std::strlen(word) > 11) {
        return 0;
    }
    char* end = nullptr;
    long long n = std::strtoll(word, &end, 10);
    if (*end != '\0' || !(word[0] == '-' || (word[0] >= '0' && word[0] <= '9')) || n < min ||
        n > max) {
        return 0;
    }
    *value = static_cast<int32_t>(n);
    return 1;
}

static int32_t validDate(const char* date) {
    static const char PATTERN[] = "dddd-dd-dd";
    for (size_t i = 0; i < sizeof PATTERN; i++) {
        char want = PATTERN[i];
        char c = date[i];
        if (want == 'd' ? (c < '0' || c > '9') : c != want) {
            return 0;
        }
    }
    int32_t month = (date[5] - '0') * 10 + (date[6] - '0');
    int32_t day = (date[8] - '0') * 10 + (date[9] - '0');
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

static int32_t validSpeed(int32_t speed) {
    for (int32_t known : SPEEDS) {
        if (speed == known) return 1;
    }
    return 0;
}

// One entry line: "SCORE LEVEL INITIALS DATE SPEED RECORDING", a space in the initials written
// as '_', RECORDING a number or "-".
static int32_t parseEntry(char* line, TopEntry* entry) {
    char* words[7];
    int32_t count = 0;
    for (char* word = std::strtok(line, " "); word != nullptr; word = std::strtok(nullptr, " ")) {
        if (count == 7) return 0;
        words[count++] = word;
    }
    if (count != 6 || std::strlen(words[2]) != 3 || std::strlen(words[3]) != 10) {
        return 0;
    }
    for (int32_t i = 0; i < 3; i++) {
        entry->initials[i] = words[2][i] == '_' ? ' ' : words[2][i];
    }
    entry->initials[3] = '\0';
    std::memcpy(entry->date, words[3], 11);
    entry->recording = TOP_NO_RECORDING;
    return readNumber(words[0], INT32_MIN, INT32_MAX, &entry->score) &&
           readNumber(words[1], 1, TOP_LEVEL_MAX, &entry->level) &&
           validInitials(entry->initials) && validDate(entry->date) &&
           readNumber(words[4], 1, 100, &entry->speed) && validSpeed(entry->speed) &&
           (std::strcmp(words[5], "-") == 0 ||
            readNumber(words[5], 1, RECORDING_NUMBER_MAX, &entry->recording));
}

static int32_t sameEntry(const TopEntry* a, const TopEntry* b) {
    return a->score == b->score && a->level == b->level &&
           std::strcmp(a->initials, b->initials) == 0 && std::strcmp(a->date, b->date) == 0 &&
           a->speed == b->speed && a->recording == b->recording;
}

int32_t sameTopTables(const TopTable* a, const TopTable* b) {
    int32_t same = a->count == b->count;
    for (int32_t i = 0; same && i < a->count; i++) same = sameEntry(&a->entries[i], &b->entries[i]);
    return same;
}

int32_t parseTopTable(const char* text, size_t length, TopTable* table) {
    table->count = 0;
    if (length >= TOP_TEXT_SIZE || std::memchr(text, '\0', length) != nullptr) {
        return 0;
    }
    char copy[TOP_TEXT_SIZE];
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    TopTable read = {};
    int32_t line = 0;
    int32_t ended = 0;
    char* next = copy;
    while (*next != '\0') {
        char* end = std::strchr(next, '\n');
        if (end == nullptr || ended) {
            return 0;  // a cut last line, or anything after the end
        }
        *end = '\0';
        if (line == 0) {
            if (std::strcmp(next, TOP_HEADER) != 0) return 0;
        } else if (std::strcmp(next, TOP_END) == 0) {
            ended = 1;
        } else if (read.count == TOP_SIZE || !parseEntry(next, &read.entries[read.count])) {
            return 0;
        } else {
            read.count++;
        }
        line++;
        next = end + 1;
    }
    if (!ended) {
        return 0;
    }
    // Best first, as the file is written; a file in another order is still this table.
    TopTable none = {};
    mergeTopTables(&read, &none, table);
    return 1;
}

size_t formatTopTable(const TopTable* table, char* out, size_t size) {
    size_t used = 0;
    int n = std::snprintf(out, size, "%s\n", TOP_HEADER);
    for (int32_t i = 0; n >= 0 && used + static_cast<size_t>(n) < size && i < table->count; i++) {
        used += static_cast<size_t>(n);
        const TopEntry* e = &table->entries[i];
        char initials[4];
        for (int32_t c = 0; c < 4; c++) initials[c] = e->initials[c] == ' ' ? '_' : e->initials[c];
        char recording[16] = "-";
        if (e->recording != TOP_NO_RECORDING) {
            std::snprintf(recording, sizeof recording, "%d", e->recording);
        }
        n = std::snprintf(out + used, size - used, "%d %d %s %s %d %s\n", e->score, e->level,
                          initials, e->date, e->speed, recording);
    }
    if (n < 0 || used + static_cast<size_t>(n) >= size) {
        return 0;
    }
    used += static_cast<size_t>(n);
    n = std::snprintf(out + used, size - used, "%s\n", TOP_END);
    if (n < 0 || used + static_cast<size_t>(n) >= size) {
        return 0;
    }
    return used + static_cast<size_t>(n);
}

int32_t topRankOf(const TopTable* table, int32_t score) {
    int32_t rank = 0;
    while (rank < table->count && table->entries[rank].score >= score) rank++;
    return rank < TOP_SIZE ? rank : -1;
}

void mergeTopTables(const TopTable* first, const TopTable* second, TopTable* out) {
    TopEntry all[2 * TOP_SIZE];
    int32_t count = 0;
    for (int32_t i = 0; i < first->count && i < TOP_SIZE; i++) all[count++] = first->entries[i];
    const int32_t fromFirst = count;
    // second's entries that first holds already (the same game, read twice) count once.
    for (int32_t i = 0; i < second->count && i < TOP_SIZE && second != first; i++) {
        const TopEntry* e = &second->entries[i];
        int32_t known = 0;
        for (int32_t j = 0; j < fromFirst && !known; j++) known = sameEntry(&all[j], e);
        if (!known) all[count++] = *e;
    }
    // A stable insertion sort, best first: equal scores keep first's before second's.
    for (int32_t i = 1; i < count; i++) {
        TopEntry e = all[i];
        int32_t j = i;
        while (j > 0 && all[j - 1].score < e.score) {
            all[j] = all[j - 1];
            j--;
        }
        all[j] = e;
    }
    out->count = count < TOP_SIZE ? count : TOP_SIZE;
    std::memcpy(out->entries, all, sizeof(TopEntry) * static_cast<size_t>(out->count));
}

static int32_t tablePath(char* out) { return hiScoreFolderPath(out, TOP_NAME); }

int32_t topRecordingPath(int32_t recording, char* out, size_t size) {
    char name[64];
    std::snprintf(name, sizeof name, "%s/%d.rec", RECORDINGS_NAME, recording);
    char path[HISCORE_PATH_SIZE];
    if (!hiScoreFolderPath(path, name)) {
        return 0;
    }
    int n = std::snprintf(out, size, "%s", path);
    return n >= 0 && static_cast<size_t>(n) < size;
}

int32_t loadTopTable(TopTable* table) {
    table->count = 0;
    char path[HISCORE_PATH_SIZE];
    if (!tablePath(path)) {
        return TOP_UNUSABLE;
    }
    struct stat info;
    if (lstat(path, &info) != 0) {
        return TOP_MISSING;
    }
    char text[TOP_TEXT_SIZE];
    size_t got = 0;
    // A FIFO or a folder in its place reads as nothing: unusable, and left alone.
    if (!fileReadHead(path, text, sizeof text, &got) || !parseTopTable(text, got, table)) {
        table->count = 0;
        return TOP_UNUSABLE;
    }
    return TOP_READ;
}

// The folders and temporary names of the table's files: the table beside the high score, the
// recordings in their own folder.
static const char TOP_TEMPORARY[] = "karv_top.txt.tmp";
static const char RECORDING_TEMPORARY[] = "recording.tmp";

// Why the last save went wrong, as one line's text.
static char saveProblem[HISCORE_PATH_SIZE + 160] = "";

const char* topSaveProblem() { return saveProblem; }

static const char* reasonOf(int error) {
    return error != 0 ? std::strerror(error) : "the file system refused";
}

// Writes bytes over name in folder (prefix: "" or the folder and a slash) through the game's one
// safe replacement of a whole file. Returns 0, with the file as it was and errno saying why, on
// failure.
static int32_t replaceIn(const char* folder, const char* temporaryName, const char* path,
                         const void* bytes, size_t length, int32_t locked) {
    char prefix[HISCORE_PATH_SIZE];
    const char* slash = std::strrchr(path, '/');
    int n = std::snprintf(prefix, sizeof prefix, "%.*s",
                          slash != nullptr ? static_cast<int>(slash - path + 1) : 0, path);
    if (n < 0 || !mayReplace(path)) {
        return 0;
    }
    const ReplaceTarget target = {folder, prefix, temporaryName};
    return replaceFile(&target, path, bytes, length, locked);
}

// The smallest recording number that no entry names and no file has.
static int32_t freeRecordingNumber(const TopTable* table) {
    for (int32_t n = 1; n <= RECORDING_NUMBER_MAX; n++) {
        int32_t used = 0;
        for (int32_t i = 0; i < table->count && !used; i++) used = table->entries[i].recording == n;
        char path[HISCORE_PATH_SIZE];
        struct stat info;
        if (!used && topRecordingPath(n, path, sizeof path) && lstat(path, &info) != 0) {
            return n;
        }
    }
    return TOP_NO_RECORDING;
}

// Removes the recordings/N.rec files that no entry of table names (only names of that form),
// only in a real folder: one that is a link to another is left alone, and the names are removed
// from the folder that was opened, whatever its path leads to meanwhile.
static void removeUnnamedRecordings(const TopTable* table) {
    char folder[HISCORE_PATH_SIZE];
    if (!hiScoreFolderPath(folder, RECORDINGS_NAME)) {
        return;
    }
    int dir = -1;
    if (!folderOpen(folder, &dir)) {
        return;
    }
    char name[16];
    while (folderNextName(dir, name, sizeof name)) {
        int32_t n = 0;
        char number[16];
        const char* dot = std::strchr(name, '.');
        if (dot == nullptr || std::strcmp(dot, ".rec") != 0 || dot - name > 6) continue;
        std::snprintf(number, sizeof number, "%.*s", static_cast<int>(dot - name), name);
        if (!readNumber(number, 1, RECORDING_NUMBER_MAX, &n) || number[0] == '0') continue;
        int32_t named = 0;
        for (int32_t i = 0; i < table->count && !named; i++)
            named = table->entries[i].recording == n;
        if (!named) fileRemoveIn(dir, name);
    }
    folderClose(dir);
}

// Writes the game's recording as a new recordings/N.rec; returns N, or TOP_NO_RECORDING with
// saveProblem saying why.
static int32_t addRecording(const TopTable* table, const char* recording, size_t length,
                            int32_t locked) {
    char folder[HISCORE_PATH_SIZE];
    char path[HISCORE_PATH_SIZE];
    const char* reason = nullptr;
    const char* named = folder;
    int32_t number = TOP_NO_RECORDING;
    if (!hiScoreFolderPath(folder, RECORDINGS_NAME)) {
        std::snprintf(folder, sizeof folder, "%s", RECORDINGS_NAME);
        reason = reasonOf(ENAMETOOLONG);
    } else if (!fileMakeFolder(folder)) {
        reason = errno == EEXIST ? "not a folder" : reasonOf(errno);
    } else if ((number = freeRecordingNumber(table)) == TOP_NO_RECORDING) {
        reason = "every recording number is taken";
    } else if (!topRecordingPath(number, path, sizeof path)) {
        reason = reasonOf(ENAMETOOLONG);
    } else if (!replaceIn(folder, RECORDING_TEMPORARY, path, recording, length, locked)) {
        reason = reasonOf(errno);
        named = path;
    } else {
        return number;
    }
    std::snprintf(saveProblem, sizeof saveProblem,
                  "cannot save the game's recording to '%s': %s; the table keeps the game "
                  "without it",
                  named, reason);
    return TOP_NO_RECORDING;
}

// The save itself, with the lock held (or not to be had).
static int32_t addEntry(const TopEntry* entry, const char* recording, size_t length, int32_t locked,
                        TopTable* table) {
    int32_t state = loadTopTable(table);
    if (state == TOP_UNUSABLE) {
        return 0;
    }
    TopTable mine = {1, {*entry}};
    mine.entries[0].recording = TOP_NO_RECORDING;
    int32_t rank = topRankOf(table, entry->score);
    if (rank < 0) {
        return 0;
    }
    // A game longer than the room in memory kept no recording: it makes the table without one.
    if (recording != nullptr && length <= TOP_RECORDING_MAX) {
        mine.entries[0].recording = addRecording(table, recording, length, locked);
    }
    TopTable merged;
    mergeTopTables(table, &mine, &merged);
    char text[TOP_TEXT_SIZE];
    char path[HISCORE_PATH_SIZE];
    size_t size = formatTopTable(&merged, text, sizeof text);
    if (size == 0 || !tablePath(path) ||
        !replaceIn(hiScoreFolder(), TOP_TEMPORARY, path, text, size, locked)) {
        const char* reason = size == 0 ? "it does not fit" : reasonOf(errno);
        if (!tablePath(path)) std::snprintf(path, sizeof path, "%s", TOP_NAME);
        std::snprintf(saveProblem, sizeof saveProblem, "cannot save the top-ten table to '%s': %s",
                      path, reason);
        if (mine.entries[0].recording != TOP_NO_RECORDING &&
            topRecordingPath(mine.entries[0].recording, path, sizeof path)) {
            fileRemove(path);
        }
        return 0;
    }
    *table = merged;
    // Without the lock another game may be between its recording and its table line.
    if (locked) removeUnnamedRecordings(table);
    return 1;
}

int32_t saveTopEntry(const TopEntry* entry, const char* recording, size_t length, TopTable* table) {
    saveProblem[0] = '\0';
    int lock = -1;
    int32_t locked = fileLockFolder(hiScoreFolder(), &lock);
    int32_t saved = addEntry(entry, recording, length, locked, table);
    if (locked) {
        fileUnlockFolder(lock);
    }
    return saved;
}
