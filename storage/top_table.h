// The table of the ten best games, "karv_top.txt", and their recordings, "recordings/N.rec", in
// the high score's folder. The table is for the players: the rules never read it.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t TOP_SIZE = 10;
// A recording kept in memory, and so on the table, is at most this long; a longer game still
// makes the table, without one.
constexpr size_t TOP_RECORDING_MAX = 8u << 20;
// An entry's recording number when it has none.
constexpr int32_t TOP_NO_RECORDING = 0;
// Room for the table's text: ten entry lines, the header and the end, with room to spare.
constexpr size_t TOP_TEXT_SIZE = 2048;

struct TopEntry {
    int32_t score;
    int32_t level;
    char initials[4];   // three of A-Z, 0-9 and space, or "???"
    char date[11];      // YYYY-MM-DD, UTC
    int32_t speed;      // the game speed in percent
    int32_t recording;  // N of recordings/N.rec, or TOP_NO_RECORDING
};

// Best first; entries of equal score in the order they made the table.
struct TopTable {
    int32_t count;
    TopEntry entries[TOP_SIZE];
};

// What loadTopTable found.
enum TopState : int32_t {
    TOP_MISSING = 0,  // no table yet: it reads as empty and the first entry makes it
    TOP_READ,         // a table, read whole
    TOP_UNUSABLE,     // short, foreign, broken or unreadable: reads as empty, is never written
};

// The pure parts, for the tests as much as for the files.
// Reads the table's text (length bytes, no terminator needed). Returns 1 with *table filled,
// best first; 0 (and an empty *table) for anything that is not a whole table of this version, or
// holds what no game writes (a speed but 100, 80 or 60, a level past the column's 99999).
int32_t parseTopTable(const char* text, size_t length, TopTable* table);
// Writes the table's text into out (size bytes); returns its length, 0 when it does not fit.
size_t formatTopTable(const TopTable* table, char* out, size_t size);
// Where a game of this score would go on the table (0 the best), or -1 when it does not make
// it: an equal score goes below the entries that have it already.
int32_t topRankOf(const TopTable* table, int32_t score);
// The ten best of both, best first, an entry that is in both counted once; at equal score
// first's entries come before second's. out may be first or second.
void mergeTopTables(const TopTable* first, const TopTable* second, TopTable* out);
// 1 when both hold the same games in the same order.
int32_t sameTopTables(const TopTable* a, const TopTable* b);
// 1 when the initials are three of A-Z, 0-9 and space, or "???".
int32_t validInitials(const char* initials);

// The files, in the folder setHiScoreFolder named.
// Reads the table; *table is empty unless TOP_READ is returned.
int32_t loadTopTable(TopTable* table);
// Adds entry (its recording field is ignored) with its recording (length bytes; nullptr when the
// game kept none) to the table on disk, under the folder's lock: the table is read again, merged
// with the entry, and written only when the entry made it. The recording goes to a new
// recordings/N.rec before the table line that names it; each file goes through a temporary file
// that is synced and renamed; recordings no entry names any more are removed (under the lock, and
// only from a real folder: never through a link). A table that is
// unusable is left as it is. *table is the table as it stands afterwards (the disk's, or empty).
// Returns 1 when the entry is on the table, 0 when it is not (it did not make it, or nothing
// could be written). topSaveProblem then says what went wrong.
int32_t saveTopEntry(const TopEntry* entry, const char* recording, size_t length, TopTable* table);
// After saveTopEntry, one line's text: on 0, "cannot save the top-ten table to 'FILE': REASON"
// when the table could not be written; on 1, "cannot save the game's recording to 'FILE':
// REASON; ..." when the entry went on without its recording; otherwise "" (the game did not
// make the table, the table is unusable, or all went well).
const char* topSaveProblem();
// The path of recordings/N.rec into out (size bytes). Returns 0 when it does not fit.
int32_t topRecordingPath(int32_t recording, char* out, size_t size);
