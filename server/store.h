// The table's store: SQLite in a data folder, or PostgreSQL, with one schema. Each thread that
// uses the store holds a connection of its own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "server/hash.h"
#include "server/verify.h"

enum StoreKind : int32_t {
    STORE_SQLITE = 1,
    STORE_POSTGRES = 2,
};

// What a store call came to.
enum StoreStatus : int32_t {
    STORE_UNAVAILABLE = 0,  // the database cannot be reached or failed: nothing was changed
    STORE_OK = 1,
    STORE_MISSING = 2,  // no such game
};

constexpr int32_t TOP_LIMIT_MAX = 100;
constexpr size_t DATE_SIZE = 24;  // "2026-12-18T23:59:59Z"

// One game as the table keeps it.
struct GameRecord {
    int64_t id;
    int32_t state;  // VerifyState
    int32_t score;
    int32_t level;
    int64_t ticks;
    int32_t speed;
    int32_t hiScore;
    int32_t rules;
    int64_t rank;  // on its speed's board, best first; 0 for a rejected game
    char initials[4];
    char received[DATE_SIZE];
    char hash[HASH_HEX_SIZE];
    char reason[VERIFY_REASON_SIZE];
};

struct Store;

// Chooses the store for the whole process: the SQLite file in dataDir (made when missing), or
// the PostgreSQL database at url. Returns 0 with why in message (256 bytes).
int32_t configureStore(const char* dataDir, const char* url, char* message);
int32_t storeKind();
// How long a call waits for a busy SQLite file or for a PostgreSQL connection (10,000 ms).
void setStoreWait(int32_t ms);
// Creates the schema, or brings an older one up to date; refuses a newer one. Several processes
// may do this at once. Returns 0 with why in message (256 bytes).
int32_t prepareStore(char* message);

// A connection for the calling thread, or nullptr when the database cannot be reached.
Store* openStore();
void closeStore(Store* store);
// Makes sure the connection still works (a PostgreSQL connection is opened again once when it
// was lost). Returns STORE_OK or STORE_UNAVAILABLE.
int32_t storeAlive(Store* store);
// The same, with a question asked of the database: STORE_OK when it answers.
int32_t pingStore(Store* store);

// The game with this content hash, if one is stored (STORE_MISSING otherwise).
int32_t findGameByHash(Store* store, const char* hash, GameRecord* game);
// Adds game with its recording, committed durably before it returns; when the hash is already
// stored, nothing is added and *created is 0. *game gets its id, date and rank either way.
int32_t addGame(Store* store, GameRecord* game, const char* bytes, size_t length, int32_t* created);
// The game with this id, with its rank.
int32_t findGame(Store* store, int64_t id, GameRecord* game);
// The recording of game id into *bytes.
int32_t gameRecording(Store* store, int64_t id, std::string* bytes);
// The best verified games at speed, best first (the higher score, then the earlier game), at
// most limit (<= TOP_LIMIT_MAX) into games; their number into *count.
int32_t topGames(Store* store, int32_t speed, int32_t limit, GameRecord* games, int32_t* count);
// A mark that changes whenever the table may have changed (a write by any connection, of any
// server): 1 with it in *mark, or 0 when the store cannot say.
int32_t storeChangeMark(Store* store, int64_t* mark);
// The stored game after id afterId (ids ascending) with its recording, for --check-all;
// STORE_MISSING past the last.
int32_t nextGame(Store* store, int64_t afterId, GameRecord* game, std::string* bytes);
// The database's own consistency check (SQLite's integrity_check; PostgreSQL answers a query).
// Returns STORE_OK when it passes, with what it said in message (256 bytes).
int32_t checkStoreIntegrity(Store* store, char* message);
