// The table's store, in SQLite or in PostgreSQL: the same schema and the same questions, asked
// with parameters only.
#include "server/store.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Keeps the submitted games and their recordings in one table, held by either SQLite or
// PostgreSQL, with a pair of functions for each question. configureStore chooses the database in
// process-wide variables, prepareStore then brings the schema up to date, and openStore makes a
// connection for one worker. The public calls check that connection through storeAlive and pass on
// to the half that fits; PostgreSQL calls get one more try when the connection turns out to be
// lost. Both halves must keep the same order and the same status values, because callers cannot
// tell them apart. The handle that does not belong to the chosen kind stays null.
struct Store {
    int32_t kind;
    sqlite3* lite;
    PGconn* pg;
    int64_t writes;  // this connection's own commits (SQLite's data_version counts the others')
};

// Set by configureStore and copied into each Store when it is opened, so an open Store goes by its
// own copy.
static int32_t kind = 0;
static std::string location;    // the SQLite file, or the PostgreSQL address
// Read when a connection is opened, so setStoreWait has to come before that; an open SQLite
// connection keeps the wait it was given.
static int32_t waitMs = 10000;  // how long a call waits for a busy or far database

// The schema, version by version: a database at version N runs the steps after N in order.
constexpr int32_t SCHEMA_VERSION = 1;
// The step at index N takes a database from version N to N + 1. A new version needs a step in both
// arrays and a higher SCHEMA_VERSION; a released step must stay as it is, since existing databases
// have already run it. The UNIQUE hash is what the insert's ON CONFLICT clause depends on, and
// games_board matches the filter and order of the board query.
static const char* const SQLITE_STEPS[SCHEMA_VERSION] = {
    "CREATE TABLE games ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " hash TEXT NOT NULL UNIQUE,"
    " state TEXT NOT NULL CHECK (state IN ('verified', 'rejected')),"
    " score INTEGER NOT NULL, level INTEGER NOT NULL, ticks INTEGER NOT NULL,"
    " speed INTEGER NOT NULL, hiscore INTEGER NOT NULL, rules INTEGER NOT NULL,"
    " initials TEXT NOT NULL, reason TEXT NOT NULL, received TEXT NOT NULL,"
    " recording BLOB NOT NULL);"
    "CREATE INDEX games_board ON games (state, speed, score DESC, id);",
};
// Has to describe the same columns as the SQLite steps, because GAME_COLUMNS is used with both.
// Ticks are BIGINT because they are 64-bit in GameRecord, while INTEGER holds 32 bits here.
static const char* const POSTGRES_STEPS[SCHEMA_VERSION] = {
    "CREATE TABLE games ("
    " id BIGSERIAL PRIMARY KEY,"
    " hash TEXT NOT NULL UNIQUE,"
    " state TEXT NOT NULL CHECK (state IN ('verified', 'rejected')),"
    " score INTEGER NOT NULL, level INTEGER NOT NULL, ticks BIGINT NOT NULL,"
    " speed INTEGER NOT NULL, hiscore INTEGER NOT NULL, rules INTEGER NOT NULL,"
    " initials TEXT NOT NULL, reason TEXT NOT NULL, received TEXT NOT NULL,"
    " recording BYTEA NOT NULL);"
    "CREATE INDEX games_board ON games (state, speed, score DESC, id);",
};
// One advisory lock number for every karvold-server preparing the same PostgreSQL database.
constexpr const char* POSTGRES_PREPARE_LOCK = "SELECT pg_advisory_xact_lock(4242017)";

// The order is a contract with liteRow and pgRow, which read these columns by position from 0 to
// 11. The recording is left out so that boards and lookups do not load it.
static const char* const GAME_COLUMNS =
    "id, state, score, level, ticks, speed, hiscore, rules, initials, reason, received, hash";

// A given url wins and dataDir is then ignored. Returns 1 on success, or 0 with the reason in
// message, which must have room for 256 bytes. No database is opened yet, so a wrong address shows
// up later, in prepareStore.
int32_t configureStore(const char* dataDir, const char* url, char* message) {
    if (url != nullptr) {
        if (std::strncmp(url, "postgresql://", 13) != 0 &&
            std::strncmp(url, "postgres://", 11) != 0) {
            std::snprintf(message, 256, "--db takes a postgresql:// address");
            return 0;
        }
        kind = STORE_POSTGRES;
        location = url;
        return 1;
    }
    // Makes the last folder of the path, open to the owner alone; its parent has to exist. EEXIST
    // is let through because the name may be a folder from an earlier run, and the stat that
    // follows tells a folder from a file.
    if (mkdir(dataDir, 0700) != 0 && errno != EEXIST) {
        std::snprintf(message, 256, "cannot make the data folder '%.160s': %s", dataDir,
                      std::strerror(errno));
        return 0;
    }
    struct stat info;
    if (stat(dataDir, &info) != 0 || !S_ISDIR(info.st_mode)) {
        std::snprintf(message, 256, "the data folder '%.160s' is not a folder", dataDir);
        return 0;
    }
    kind = STORE_SQLITE;
    location = std::string(dataDir) + "/karvold-server.db";
    return 1;
}

int32_t storeKind() { return kind; }

void setStoreWait(int32_t ms) { waitMs = ms; }

// ---- SQLite

static int32_t liteExec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Returns a ready connection or nullptr. SQLite usually hands out a handle even when opening
// fails, so it is closed on that path too. NOMUTEX leaves out SQLite's own locking of the
// connection, which therefore must not be used by two threads at once.
static sqlite3* liteOpen() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(location.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, waitMs);
    // Every answered game is on the disk: the log is synced at each commit.
    if (!liteExec(db, "PRAGMA journal_mode=WAL") || !liteExec(db, "PRAGMA synchronous=FULL") ||
        !liteExec(db, "PRAGMA foreign_keys=ON")) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

static int32_t litePrepare(char* message) {
    sqlite3* db = liteOpen();
    if (db == nullptr) {
        std::snprintf(message, 256, "cannot open the database '%.200s'", location.c_str());
        return 0;
    }
    // BEGIN IMMEDIATE takes the write lock at once. A second server starting on the same file
    // waits here, then reads the version the first one left and finds no steps to run. Everything
    // up to COMMIT happens as a whole or not at all.
    int32_t ok =
        liteExec(db, "BEGIN IMMEDIATE") &&
        liteExec(db, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    int64_t version = 0;
    sqlite3_stmt* statement = nullptr;
    // max() over an empty table still gives one row, holding NULL, which sqlite3_column_int64
    // reads as 0. A fresh database therefore starts at version 0.
    if (ok &&
        sqlite3_prepare_v2(db, "SELECT max(version) FROM schema_version", -1, &statement,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        version = sqlite3_column_int64(statement, 0);
    } else {
        ok = 0;
    }
    sqlite3_finalize(statement);
    // A schema from a newer server is left untouched, since this code does not know what its
    // columns mean.
    if (ok && version > SCHEMA_VERSION) {
        std::snprintf(message, 256,
                      "the database's schema is version %lld, newer than this server's %d",
                      static_cast<long long>(version), SCHEMA_VERSION);
        liteExec(db, "ROLLBACK");
        sqlite3_close(db);
        return 0;
    }
    // A fresh database has version 0, runs SQLITE_STEPS[0] and is then recorded as version 1. One
    // already at version 1 skips both the loop and the rewrite of the version row.
    for (int64_t step = version; ok && step < SCHEMA_VERSION; step++) {
        ok = liteExec(db, SQLITE_STEPS[step]);
    }
    if (ok && version < SCHEMA_VERSION) {
        char sql[96];
        std::snprintf(sql, sizeof sql,
                      "DELETE FROM schema_version; INSERT INTO schema_version VALUES (%d)",
                      SCHEMA_VERSION);
        ok = liteExec(db, sql);
    }
    if (ok) ok = liteExec(db, "COMMIT");
    if (!ok) {
        // The message is taken before the ROLLBACK, because sqlite3_errmsg describes the latest
        // call on the connection.
        std::snprintf(message, 256, "cannot prepare the database '%.120s': %.100s",
                      location.c_str(), sqlite3_errmsg(db));
        liteExec(db, "ROLLBACK");
    }
    sqlite3_close(db);
    return ok;
}

// A NULL column becomes an empty string, and text longer than the field is cut, still with its
// closing zero.
static void copyText(char* to, size_t size, const unsigned char* from) {
    std::snprintf(to, size, "%s", from != nullptr ? reinterpret_cast<const char*>(from) : "");
}

// A row of GAME_COLUMNS into *game.
static void liteRow(sqlite3_stmt* s, GameRecord* game) {
    game->id = sqlite3_column_int64(s, 0);
    const unsigned char* state = sqlite3_column_text(s, 1);
    game->state =
        state != nullptr && std::strcmp(reinterpret_cast<const char*>(state), "verified") == 0
            ? VERIFY_VERIFIED
            : VERIFY_REJECTED;
    game->score = sqlite3_column_int(s, 2);
    game->level = sqlite3_column_int(s, 3);
    game->ticks = sqlite3_column_int64(s, 4);
    game->speed = sqlite3_column_int(s, 5);
    game->hiScore = sqlite3_column_int(s, 6);
    game->rules = sqlite3_column_int(s, 7);
    copyText(game->initials, sizeof game->initials, sqlite3_column_text(s, 8));
    copyText(game->reason, sizeof game->reason, sqlite3_column_text(s, 9));
    copyText(game->received, sizeof game->received, sqlite3_column_text(s, 10));
    copyText(game->hash, sizeof game->hash, sqlite3_column_text(s, 11));
    game->rank = 0;
}

// The caller owns the statement and has to finalize it. Callers that go on to liteOneGame may pass
// a nullptr along, since it turns that into STORE_UNAVAILABLE.
static sqlite3_stmt* litePrepared(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        return nullptr;
    }
    return s;
}

// Runs s (bound already) for at most one row of GAME_COLUMNS.
static int32_t liteOneGame(sqlite3_stmt* s, GameRecord* game) {
    // Takes over the statement and finalizes it. SQLITE_DONE without a row means there is no such
    // game, while another result, such as a database still busy after the wait, is reported as
    // unavailable and not as missing.
    if (s == nullptr) return STORE_UNAVAILABLE;
    const int step = sqlite3_step(s);
    int32_t status = STORE_UNAVAILABLE;
    if (step == SQLITE_ROW) {
        liteRow(s, game);
        status = STORE_OK;
    } else if (step == SQLITE_DONE) {
        status = STORE_MISSING;
    }
    sqlite3_finalize(s);
    return status;
}

// The rank is one more than the number of verified games of that speed that stand ahead: a higher
// score, or the same score with a lower id. With 900 (id 4), 700 (id 2) and 700 (id 9), game 9 has
// two ahead and ranks 3. This must stay the same order as the ORDER BY in liteTop, or a game's
// rank would disagree with its place on the board.
static int32_t liteRank(sqlite3* db, GameRecord* game) {
    game->rank = 0;
    if (game->state != VERIFY_VERIFIED) return STORE_OK;
    sqlite3_stmt* s =
        litePrepared(db,
                     "SELECT count(*) FROM games WHERE state = 'verified' AND speed = ?1 AND "
                     "(score > ?2 OR (score = ?2 AND id < ?3))");
    if (s == nullptr) return STORE_UNAVAILABLE;
    sqlite3_bind_int(s, 1, game->speed);
    sqlite3_bind_int(s, 2, game->score);
    sqlite3_bind_int64(s, 3, game->id);
    int32_t status = STORE_UNAVAILABLE;
    if (sqlite3_step(s) == SQLITE_ROW) {
        game->rank = sqlite3_column_int64(s, 0) + 1;
        status = STORE_OK;
    }
    sqlite3_finalize(s);
    return status;
}

static int32_t liteFindByHash(sqlite3* db, const char* hash, GameRecord* game) {
    sqlite3_stmt* s =
        litePrepared(db, std::string("SELECT ") + GAME_COLUMNS + " FROM games WHERE hash = ?1");
    // SQLITE_TRANSIENT makes SQLite keep its own copy. liteAdd passes game->hash itself, and
    // liteRow writes over that field while this statement is still open.
    if (s != nullptr) sqlite3_bind_text(s, 1, hash, -1, SQLITE_TRANSIENT);
    const int32_t status = liteOneGame(s, game);
    return status == STORE_OK ? liteRank(db, game) : status;
}

static int32_t liteFind(sqlite3* db, int64_t id, GameRecord* game) {
    sqlite3_stmt* s =
        litePrepared(db, std::string("SELECT ") + GAME_COLUMNS + " FROM games WHERE id = ?1");
    if (s != nullptr) sqlite3_bind_int64(s, 1, id);
    const int32_t status = liteOneGame(s, game);
    return status == STORE_OK ? liteRank(db, game) : status;
}

static const char* stateWord(int32_t state) {
    return state == VERIFY_VERIFIED ? "verified" : "rejected";
}

// Inserts the game unless its hash is there already, then reads the stored row back. The hash, not
// the id, identifies a game, so two workers adding the same recording end up with the same row.
static int32_t liteAdd(sqlite3* db, GameRecord* game, const char* bytes, size_t length,
                       int32_t* created) {
    sqlite3_stmt* s = litePrepared(
        db,
        "INSERT INTO games (hash, state, score, level, ticks, speed, hiscore, rules, initials, "
        "reason, received, recording) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) "
        "ON CONFLICT (hash) DO NOTHING");
    if (s == nullptr) return STORE_UNAVAILABLE;
    sqlite3_bind_text(s, 1, game->hash, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, stateWord(game->state), -1, SQLITE_STATIC);
    sqlite3_bind_int(s, 3, game->score);
    sqlite3_bind_int(s, 4, game->level);
    sqlite3_bind_int64(s, 5, game->ticks);
    sqlite3_bind_int(s, 6, game->speed);
    sqlite3_bind_int(s, 7, game->hiScore);
    sqlite3_bind_int(s, 8, game->rules);
    sqlite3_bind_text(s, 9, game->initials, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 10, game->reason, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 11, game->received, -1, SQLITE_TRANSIENT);
    // SQLITE_STATIC saves a copy of the recording; bytes has to stay valid until the finalize
    // below, which it does because the caller holds it for the whole call.
    sqlite3_bind_blob64(s, 12, bytes, length, SQLITE_STATIC);
    const int step = sqlite3_step(s);
    sqlite3_finalize(s);
    // A conflict also ends in SQLITE_DONE, as DO NOTHING is not an error. sqlite3_changes tells
    // the two apart: 1 for a new row, 0 when the hash was known.
    if (step != SQLITE_DONE) return STORE_UNAVAILABLE;
    *created = sqlite3_changes(db) > 0;
    // On a conflict this replaces the caller's values with those of the earlier game, including
    // its id, initials and received time.
    return liteFindByHash(db, game->hash, game);
}

static int32_t liteRecording(sqlite3* db, int64_t id, std::string* bytes) {
    sqlite3_stmt* s = litePrepared(db, "SELECT recording FROM games WHERE id = ?1");
    if (s == nullptr) return STORE_UNAVAILABLE;
    sqlite3_bind_int64(s, 1, id);
    const int step = sqlite3_step(s);
    int32_t status = step == SQLITE_DONE ? STORE_MISSING : STORE_UNAVAILABLE;
    if (step == SQLITE_ROW) {
        const void* blob = sqlite3_column_blob(s, 0);
        const int size = sqlite3_column_bytes(s, 0);
        // Copied before the finalize, which ends the life of SQLite's buffer. The length is given
        // explicitly because a recording may hold zero bytes.
        bytes->assign(static_cast<const char*>(blob), static_cast<size_t>(size > 0 ? size : 0));
        status = STORE_OK;
    }
    sqlite3_finalize(s);
    return status;
}

// The games array must have room for limit rows, and limit has to be at least 1. Ranks come from
// the position in the result, which saves a count query per game.
static int32_t liteTop(sqlite3* db, int32_t speed, int32_t limit, GameRecord* games,
                       int32_t* count) {
    *count = 0;
    sqlite3_stmt* s = litePrepared(db, std::string("SELECT ") + GAME_COLUMNS +
                                           " FROM games WHERE state = 'verified' AND speed = ?1 "
                                           "ORDER BY score DESC, id ASC LIMIT ?2");
    if (s == nullptr) return STORE_UNAVAILABLE;
    sqlite3_bind_int(s, 1, speed);
    sqlite3_bind_int(s, 2, limit);
    int step = 0;
    while (*count < limit && (step = sqlite3_step(s)) == SQLITE_ROW) {
        liteRow(s, &games[*count]);
        games[*count].rank = *count + 1;
        (*count)++;
    }
    sqlite3_finalize(s);
    // The loop ends in one of three ways. With limit 10 and three games, the last step is
    // SQLITE_DONE; with ten or more, the count stops it while step is still SQLITE_ROW. Both are
    // complete answers, and anything else is an error part way through.
    return step == SQLITE_ROW || step == SQLITE_DONE ? STORE_OK : STORE_UNAVAILABLE;
}

// Lets a caller walk the whole table, rejected games included: start with 0, pass the id just
// received, and stop at STORE_MISSING. The rank is left at 0.
static int32_t liteNext(sqlite3* db, int64_t afterId, GameRecord* game, std::string* bytes) {
    sqlite3_stmt* s = litePrepared(db, std::string("SELECT ") + GAME_COLUMNS +
                                           " FROM games WHERE id > ?1 ORDER BY id LIMIT 1");
    if (s != nullptr) sqlite3_bind_int64(s, 1, afterId);
    const int32_t status = liteOneGame(s, game);
    return status == STORE_OK ? liteRecording(db, game->id, bytes) : status;
}

static int32_t liteIntegrity(sqlite3* db, char* message) {
    sqlite3_stmt* s = litePrepared(db, "PRAGMA integrity_check");
    if (s == nullptr) {
        std::snprintf(message, 256, "cannot check: %.200s", sqlite3_errmsg(db));
        return STORE_UNAVAILABLE;
    }
    int32_t status = STORE_UNAVAILABLE;
    // A sound database gives a single row reading "ok". Otherwise the first problem found ends up
    // in message, and further rows are not read.
    if (sqlite3_step(s) == SQLITE_ROW) {
        copyText(message, 256, sqlite3_column_text(s, 0));
        status = std::strcmp(message, "ok") == 0 ? STORE_OK : STORE_UNAVAILABLE;
    }
    sqlite3_finalize(s);
    return status;
}

// ---- PostgreSQL

// Runs sql with text parameters; the result when it has the status wanted, else nullptr.
static PGresult* pgRun(PGconn* db, const char* sql, int count, const char* const* values,
                       const int* lengths, const int* formats, int binaryResult,
                       ExecStatusType wanted) {
    // With no parameter types given, the server infers them from the columns. A null result from
    // libpq counts as a fatal error and PQclear accepts it, so this one test covers that case too.
    // A result that is returned has to be cleared by the caller. PQexecParams takes a single
    // statement, so the schema steps go through pgCommand.
    PGresult* r = PQexecParams(db, sql, count, nullptr, values, lengths, formats, binaryResult);
    if (PQresultStatus(r) != wanted) {
        PQclear(r);
        return nullptr;
    }
    return r;
}

// PQexec accepts several statements in one string, which the schema steps need. Rows count as
// success too, because taking the advisory lock and the ping are SELECTs.
static int32_t pgCommand(PGconn* db, const char* sql) {
    PGresult* r = PQexec(db, sql);
    const ExecStatusType status = PQresultStatus(r);
    PQclear(r);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// A connection to the address, waiting at most waitMs for it (the address's own
// connect_timeout wins).
static PGconn* pgConnect() {
    // connect_timeout is in whole seconds and is kept at 2 or more: 500 ms gives 2, 2500 ms also
    // gives 2, and the default 10000 ms gives 10.
    char seconds[16];
    std::snprintf(seconds, sizeof seconds, "%d", waitMs < 2000 ? 2 : waitMs / 1000);
    // The order decides which setting wins. The final argument 1 has libpq expand the address
    // given as dbname, and its parts override the keys before it, so a connect_timeout in the
    // address replaces this one.
    const char* const keys[] = {"connect_timeout", "dbname", nullptr};
    const char* const values[] = {seconds, location.c_str(), nullptr};
    return PQconnectdbParams(keys, values, 1);
}

static PGconn* pgOpen() {
    PGconn* db = pgConnect();
    // libpq returns an object even for a failed connection, and it has to be released with
    // PQfinish all the same.
    if (PQstatus(db) != CONNECTION_OK) {
        PQfinish(db);
        return nullptr;
    }
    // Every answered game is on the disk before the answer, whatever the server's default.
    if (!pgCommand(db, "SET synchronous_commit = on")) {
        PQfinish(db);
        return nullptr;
    }
    return db;
}

// Does the work of litePrepare for PostgreSQL. It uses pgConnect directly because pgOpen would
// close a failed connection and lose its error text.
static int32_t pgPrepare(char* message) {
    PGconn* db = pgConnect();
    if (PQstatus(db) != CONNECTION_OK) {
        std::snprintf(message, 256, "cannot reach the database: %.200s", PQerrorMessage(db));
        PQfinish(db);
        return 0;
    }
    // The lock is taken before the first table is touched and belongs to the transaction, so
    // COMMIT or the loss of the connection releases it. A second server waits here and then finds
    // the version already raised.
    int32_t ok =
        pgCommand(db, "BEGIN") && pgCommand(db, POSTGRES_PREPARE_LOCK) &&
        pgCommand(db, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    int64_t version = 0;
    if (ok) {
        // coalesce turns the NULL of an empty table into 0, the version of a fresh database.
        PGresult* r = pgRun(db, "SELECT coalesce(max(version), 0) FROM schema_version", 0, nullptr,
                            nullptr, nullptr, 0, PGRES_TUPLES_OK);
        if (r != nullptr && PQntuples(r) == 1) {
            version = std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
        } else {
            ok = 0;
        }
        PQclear(r);
    }
    if (ok && version > SCHEMA_VERSION) {
        std::snprintf(message, 256,
                      "the database's schema is version %lld, newer than this server's %d",
                      static_cast<long long>(version), SCHEMA_VERSION);
        // Closing without COMMIT makes the server roll back, which also gives up the lock. The
        // failure path at the end relies on the same.
        PQfinish(db);
        return 0;
    }
    for (int64_t step = version; ok && step < SCHEMA_VERSION; step++) {
        ok = pgCommand(db, POSTGRES_STEPS[step]);
    }
    if (ok && version < SCHEMA_VERSION) {
        char sql[96];
        std::snprintf(sql, sizeof sql,
                      "DELETE FROM schema_version; INSERT INTO schema_version VALUES (%d)",
                      SCHEMA_VERSION);
        ok = pgCommand(db, sql);
    }
    if (ok) ok = pgCommand(db, "COMMIT");
    if (!ok) {
        std::snprintf(message, 256, "cannot prepare the database: %.200s", PQerrorMessage(db));
    }
    PQfinish(db);
    return ok;
}

// The values arrive as text and are parsed as decimal numbers. The column positions follow
// GAME_COLUMNS exactly as in liteRow, so a change to the list has to be made in both.
static void pgRow(PGresult* r, int row, GameRecord* game) {
    game->id = std::strtoll(PQgetvalue(r, row, 0), nullptr, 10);
    game->state =
        std::strcmp(PQgetvalue(r, row, 1), "verified") == 0 ? VERIFY_VERIFIED : VERIFY_REJECTED;
    game->score = static_cast<int32_t>(std::strtol(PQgetvalue(r, row, 2), nullptr, 10));
    game->level = static_cast<int32_t>(std::strtol(PQgetvalue(r, row, 3), nullptr, 10));
    game->ticks = std::strtoll(PQgetvalue(r, row, 4), nullptr, 10);
    game->speed = static_cast<int32_t>(std::strtol(PQgetvalue(r, row, 5), nullptr, 10));
    game->hiScore = static_cast<int32_t>(std::strtol(PQgetvalue(r, row, 6), nullptr, 10));
    game->rules = static_cast<int32_t>(std::strtol(PQgetvalue(r, row, 7), nullptr, 10));
    std::snprintf(game->initials, sizeof game->initials, "%s", PQgetvalue(r, row, 8));
    std::snprintf(game->reason, sizeof game->reason, "%s", PQgetvalue(r, row, 9));
    std::snprintf(game->received, sizeof game->received, "%s", PQgetvalue(r, row, 10));
    std::snprintf(game->hash, sizeof game->hash, "%s", PQgetvalue(r, row, 11));
    game->rank = 0;
}

// Takes over the result and clears it. A nullptr from pgRun means the question failed, while an
// empty result means there is no such game; its callers ask for one row at most.
static int32_t pgOneGame(PGresult* r, GameRecord* game) {
    if (r == nullptr) return STORE_UNAVAILABLE;
    const int32_t status = PQntuples(r) == 1 ? STORE_OK : STORE_MISSING;
    if (status == STORE_OK) pgRow(r, 0, game);
    PQclear(r);
    return status;
}

// The same count as in liteRank, and it has to match the ORDER BY in pgTop in the same way.
static int32_t pgRank(PGconn* db, GameRecord* game) {
    game->rank = 0;
    if (game->state != VERIFY_VERIFIED) return STORE_OK;
    char speed[16], score[16], id[24];
    std::snprintf(speed, sizeof speed, "%d", game->speed);
    std::snprintf(score, sizeof score, "%d", game->score);
    std::snprintf(id, sizeof id, "%lld", static_cast<long long>(game->id));
    const char* values[3] = {speed, score, id};
    PGresult* r = pgRun(db,
                        "SELECT count(*) FROM games WHERE state = 'verified' AND speed = $1 AND "
                        "(score > $2 OR (score = $2 AND id < $3))",
                        3, values, nullptr, nullptr, 0, PGRES_TUPLES_OK);
    if (r == nullptr || PQntuples(r) != 1) {
        PQclear(r);
        return STORE_UNAVAILABLE;
    }
    game->rank = std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10) + 1;
    PQclear(r);
    return STORE_OK;
}

static int32_t pgFindByHash(PGconn* db, const char* hash, GameRecord* game) {
    const std::string sql = std::string("SELECT ") + GAME_COLUMNS + " FROM games WHERE hash = $1";
    const char* values[1] = {hash};
    const int32_t status =
        pgOneGame(pgRun(db, sql.c_str(), 1, values, nullptr, nullptr, 0, PGRES_TUPLES_OK), game);
    return status == STORE_OK ? pgRank(db, game) : status;
}

static int32_t pgFind(PGconn* db, int64_t id, GameRecord* game) {
    char text[24];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(id));
    const std::string sql = std::string("SELECT ") + GAME_COLUMNS + " FROM games WHERE id = $1";
    const char* values[1] = {text};
    const int32_t status =
        pgOneGame(pgRun(db, sql.c_str(), 1, values, nullptr, nullptr, 0, PGRES_TUPLES_OK), game);
    return status == STORE_OK ? pgRank(db, game) : status;
}

static int32_t pgAdd(PGconn* db, GameRecord* game, const char* bytes, size_t length,
                     int32_t* created) {
    char numbers[6][24];
    std::snprintf(numbers[0], 24, "%d", game->score);
    std::snprintf(numbers[1], 24, "%d", game->level);
    std::snprintf(numbers[2], 24, "%lld", static_cast<long long>(game->ticks));
    std::snprintf(numbers[3], 24, "%d", game->speed);
    std::snprintf(numbers[4], 24, "%d", game->hiScore);
    std::snprintf(numbers[5], 24, "%d", game->rules);
    // The order follows $1 to $12 in the statement below. The number texts stay in the local array
    // until the call has returned.
    const char* values[12] = {game->hash,     stateWord(game->state),
                              numbers[0],     numbers[1],
                              numbers[2],     numbers[3],
                              numbers[4],     numbers[5],
                              game->initials, game->reason,
                              game->received, bytes};
    // Zero marks a parameter as text, whose length libpq takes from its closing zero. The
    // recording may contain zero bytes, so it alone is sent in binary form with its length.
    int lengths[12] = {0};
    int formats[12] = {0};
    lengths[11] = static_cast<int>(length);
    formats[11] = 1;  // the recording goes as bytes
    PGresult* r = pgRun(db,
                        "INSERT INTO games (hash, state, score, level, ticks, speed, hiscore, "
                        "rules, initials, reason, received, recording) VALUES ($1, $2, $3, $4, "
                        "$5, $6, $7, $8, $9, $10, $11, $12) ON CONFLICT (hash) DO NOTHING "
                        "RETURNING id",
                        12, values, lengths, formats, 0, PGRES_TUPLES_OK);
    // RETURNING gives a row for an inserted game and none when the hash was already there. Both
    // have the status PGRES_TUPLES_OK, so the number of rows sets created.
    if (r == nullptr) return STORE_UNAVAILABLE;
    *created = PQntuples(r) == 1;
    PQclear(r);
    return pgFindByHash(db, game->hash, game);
}

static int32_t pgRecording(PGconn* db, int64_t id, std::string* bytes) {
    char text[24];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(id));
    const char* values[1] = {text};
    // The result is asked for in binary form, so the BYTEA arrives as its raw bytes and not as
    // escaped text. PQgetlength gives the size, since zero bytes may occur inside.
    PGresult* r = pgRun(db, "SELECT recording FROM games WHERE id = $1", 1, values, nullptr,
                        nullptr, 1, PGRES_TUPLES_OK);
    if (r == nullptr) return STORE_UNAVAILABLE;
    int32_t status = STORE_MISSING;
    if (PQntuples(r) == 1) {
        bytes->assign(PQgetvalue(r, 0, 0), static_cast<size_t>(PQgetlength(r, 0, 0)));
        status = STORE_OK;
    }
    PQclear(r);
    return status;
}

static int32_t pgTop(PGconn* db, int32_t speed, int32_t limit, GameRecord* games, int32_t* count) {
    *count = 0;
    char speedText[16], limitText[16];
    std::snprintf(speedText, sizeof speedText, "%d", speed);
    std::snprintf(limitText, sizeof limitText, "%d", limit);
    const char* values[2] = {speedText, limitText};
    const std::string sql = std::string("SELECT ") + GAME_COLUMNS +
                            " FROM games WHERE state = 'verified' AND speed = $1 "
                            "ORDER BY score DESC, id ASC LIMIT $2";
    PGresult* r = pgRun(db, sql.c_str(), 2, values, nullptr, nullptr, 0, PGRES_TUPLES_OK);
    if (r == nullptr) return STORE_UNAVAILABLE;
    // The whole result is already in memory here, so unlike in liteTop no error can turn up part
    // way through the rows.
    for (int row = 0; row < PQntuples(r) && *count < limit; row++) {
        pgRow(r, row, &games[*count]);
        games[*count].rank = *count + 1;
        (*count)++;
    }
    PQclear(r);
    return STORE_OK;
}

// The counterpart of liteNext: the next higher id with its recording, or STORE_MISSING after the
// last.
static int32_t pgNext(PGconn* db, int64_t afterId, GameRecord* game, std::string* bytes) {
    char text[24];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(afterId));
    const char* values[1] = {text};
    const std::string sql =
        std::string("SELECT ") + GAME_COLUMNS + " FROM games WHERE id > $1 ORDER BY id LIMIT 1";
    const int32_t status =
        pgOneGame(pgRun(db, sql.c_str(), 1, values, nullptr, nullptr, 0, PGRES_TUPLES_OK), game);
    return status == STORE_OK ? pgRecording(db, game->id, bytes) : status;
}

static int32_t pgIntegrity(PGconn* db, char* message) {
    // Ids and hashes are kept unique by the schema; a scan of the table proves it can be read.
    PGresult* r = pgRun(db, "SELECT count(*), count(DISTINCT hash) FROM games", 0, nullptr, nullptr,
                        nullptr, 0, PGRES_TUPLES_OK);
    if (r == nullptr) {
        std::snprintf(message, 256, "cannot check: %.200s", PQerrorMessage(db));
        return STORE_UNAVAILABLE;
    }
    // Both counts come as decimal text, so equal text means equal numbers. They differ when two
    // rows share a hash, as with 5 games and 4 distinct hashes.
    const int32_t same = std::strcmp(PQgetvalue(r, 0, 0), PQgetvalue(r, 0, 1)) == 0;
    std::snprintf(message, 256, same ? "ok" : "games with the same hash");
    PQclear(r);
    return same ? STORE_OK : STORE_UNAVAILABLE;
}

// ---- The store's face

int32_t prepareStore(char* message) {
    // Needs configureStore first and belongs before the first question to the store, which expects
    // the games table to exist. It works on a connection of its own and closes it again.
    return kind == STORE_POSTGRES ? pgPrepare(message) : litePrepare(message);
}

// Returns a Store even when the database cannot be reached; the handle is then null and the next
// call tries again through storeAlive. The caller releases it with closeStore.
Store* openStore() {
    Store* store = new Store{kind, nullptr, nullptr, 0};
    if (kind == STORE_POSTGRES) {
        store->pg = pgOpen();
    } else {
        store->lite = liteOpen();
    }
    return store;
}

void closeStore(Store* store) {
    if (store == nullptr) return;
    if (store->lite != nullptr) sqlite3_close(store->lite);
    if (store->pg != nullptr) PQfinish(store->pg);
    delete store;
}

// For PostgreSQL this looks at what libpq knows locally and sends nothing, so a connection the
// server has dropped can still pass. A known bad one is closed and replaced. A SQLite handle, once
// opened, is kept.
int32_t storeAlive(Store* store) {
    if (store->kind == STORE_POSTGRES) {
        if (store->pg != nullptr && PQstatus(store->pg) == CONNECTION_OK) return STORE_OK;
        if (store->pg != nullptr) PQfinish(store->pg);
        store->pg = pgOpen();
        return store->pg != nullptr ? STORE_OK : STORE_UNAVAILABLE;
    }
    if (store->lite == nullptr) store->lite = liteOpen();
    return store->lite != nullptr ? STORE_OK : STORE_UNAVAILABLE;
}

// Goes further than storeAlive by asking the database something, so a dropped connection is
// noticed. For SQLite, reading schema_version makes it touch the file.
int32_t pingStore(Store* store) {
    if (storeAlive(store) != STORE_OK) return STORE_UNAVAILABLE;
    if (store->kind == STORE_POSTGRES)
        return pgCommand(store->pg, "SELECT 1") ? STORE_OK : STORE_UNAVAILABLE;
    return liteExec(store->lite, "SELECT count(*) FROM schema_version") ? STORE_OK
                                                                        : STORE_UNAVAILABLE;
}

// Every call below first makes sure of the connection; a PostgreSQL call that failed may have
// lost it, and the next call opens it again.
// A PostgreSQL connection that a restart or an administrator ended shows only when it is used:
// a call that finds its connection gone is made once more on a new one (the writes are the same
// whether or not the first got through: a hash is stored once).
#define STORE_CALL(liteCall, pgCall)                                                        \
    if (storeAlive(store) != STORE_OK) return STORE_UNAVAILABLE;                            \
    if (store->kind != STORE_POSTGRES) return liteCall;                                     \
    const int32_t status = pgCall;                                                          \
    if (status != STORE_UNAVAILABLE || PQstatus(store->pg) == CONNECTION_OK) return status; \
    if (storeAlive(store) != STORE_OK) return STORE_UNAVAILABLE;                            \
    return pgCall

int32_t findGameByHash(Store* store, const char* hash, GameRecord* game) {
    // The macro holds the return statements and expects a variable named store. Its PostgreSQL
    // argument is pasted in twice, so the second try reads store->pg afresh, after storeAlive may
    // have replaced the connection.
    STORE_CALL(liteFindByHash(store->lite, hash, game), pgFindByHash(store->pg, hash, game));
}

int32_t addGame(Store* store, GameRecord* game, const char* bytes, size_t length,
                int32_t* created) {
    // Counted before the outcome is known. An insert that fails or meets a known hash moves the
    // change mark without need, which costs the board cache one refill; a missed count could leave
    // an old board in it.
    store->writes++;
    std::time_t now = std::time(nullptr);
    std::tm parts;
    // The time is UTC, as the "Z" in the format says. gmtime_r fills the local struct, where
    // gmtime would share one buffer between the worker threads. For a hash already stored, the
    // read-back replaces this time with the first one.
    gmtime_r(&now, &parts);
    std::strftime(game->received, sizeof game->received, "%Y-%m-%dT%H:%M:%SZ", &parts);
    STORE_CALL(liteAdd(store->lite, game, bytes, length, created),
               pgAdd(store->pg, game, bytes, length, created));
}

int32_t findGame(Store* store, int64_t id, GameRecord* game) {
    STORE_CALL(liteFind(store->lite, id, game), pgFind(store->pg, id, game));
}

int32_t gameRecording(Store* store, int64_t id, std::string* bytes) {
    STORE_CALL(liteRecording(store->lite, id, bytes), pgRecording(store->pg, id, bytes));
}

// The count is cleared before the connection is checked, so the caller sees 0 even when the
// database cannot be reached.
int32_t topGames(Store* store, int32_t speed, int32_t limit, GameRecord* games, int32_t* count) {
    *count = 0;
    STORE_CALL(liteTop(store->lite, speed, limit, games, count),
               pgTop(store->pg, speed, limit, games, count));
}

int32_t nextGame(Store* store, int64_t afterId, GameRecord* game, std::string* bytes) {
    STORE_CALL(liteNext(store->lite, afterId, game, bytes),
               pgNext(store->pg, afterId, game, bytes));
}

// Gives a number to compare for equality with an earlier one from the same Store; its size and
// direction mean nothing. Returns 0 when no mark can be had. There is no second try here, because
// topRoute then drops its cache and asks topGames, which has one.
int32_t storeChangeMark(Store* store, int64_t* mark) {
    if (storeAlive(store) != STORE_OK) return 0;
    if (store->kind == STORE_POSTGRES) {
        // Every server's games: a new one visible moves the highest id, and one still being
        // committed holds back the oldest running transaction until it is visible too.
        PGresult* r = pgRun(store->pg,
                            "SELECT coalesce(max(id), 0), "
                            "pg_snapshot_xmin(pg_current_snapshot())::text::bigint FROM games",
                            0, nullptr, nullptr, nullptr, 0, PGRES_TUPLES_OK);
        // The three parts are added with different weights. With highest id 5, oldest running
        // transaction 800 and one write by this Store, the mark is 5 * 1000003 + 800 + 7919 =
        // 5008734.
        if (r == nullptr || PQntuples(r) != 1) {
            PQclear(r);
            return 0;
        }
        *mark = std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10) * 1000003LL +
                std::strtoll(PQgetvalue(r, 0, 1), nullptr, 10) + store->writes * 7919LL;
        PQclear(r);
        return 1;
    }
    sqlite3_stmt* s = litePrepared(store->lite, "PRAGMA data_version");
    if (s == nullptr) return 0;
    const int32_t ok = sqlite3_step(s) == SQLITE_ROW;
    // data_version moves when another connection commits but not for this connection's own
    // commits, so those are added. With data_version 3 and two writes the mark is 3000000021 + 2 =
    // 3000000023.
    if (ok) *mark = sqlite3_column_int64(s, 0) * 1000000007LL + store->writes;
    sqlite3_finalize(s);
    return ok;
}

int32_t checkStoreIntegrity(Store* store, char* message) {
    // Written first because the macro can return before either check runs, and the caller would
    // then have no text to show. A check that gets further puts its own message over it.
    std::snprintf(message, 256, "the database cannot be reached");
    STORE_CALL(liteIntegrity(store->lite, message), pgIntegrity(store->pg, message));
}
