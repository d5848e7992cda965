// The settings file: its names and values, read with warnings and written back by change.
#include "shell/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "storage/config_file.h"

// Keeps the player's settings in a text file and in a Settings struct that callers own.
// useSettingsFile names the file first; loadSettings then fills the struct with defaults, lays the
// usable lines over them and settles keys claimed twice. Later, saveSettings writes back just the
// settings whose bits the caller passes. One numbering serves both directions: plain settings,
// then the keys of each action, then the buttons of each action. File-level state remembers the
// path, the lines last read, whether writing is barred and what the last save said, so one
// settings file is in use at a time.
static const char* const SETTING_NAMES[SETTING_KEYS] = {
    "scale",
    "fullscreen",
    "window",
    "muted",
    "volume",
    "status-strip",
    "classic",
    "speed",
    "calm-flashes",
    "scaling",
    "pause-on-focus-loss",
    "attract",
    "server",
};

// What the file says first when the game makes it.
static const char FILE_COMMENT[] =
    "# karvold's settings, written by the game as they change in it; the names are described in\n"
    "# the manual page, karvold(6). Lines edited by hand, comments and names the game does not\n"
    "# know are kept.";

// Holds a path only while haveFile is 1; a refused or absent path leaves old text here, so test
// haveFile before reading it.
static char filePath[REPLACE_PATH_SIZE];
static int32_t haveFile = 0;
// Set when the file could not be read whole: it is then never written.
static int32_t keepFileAsIs = 0;
// Limits the stderr message to one failed save for each useSettingsFile call; saveProblem is still
// refreshed at every failure.
static int32_t saveWarned = 0;
// The lines as loadSettings read them. settleKeys goes back to them by line number to quote a
// refused line, so they must stay unchanged until it has finished.
static ConfigFile loaded;

void defaultSettings(Settings* out) {
    // Zeroing gives every flag not set below its off state: windowed, not muted, no classic, no
    // calm flashes, no stored window position and an empty server address. A new setting whose
    // default is not zero needs its own line here.
    std::memset(out, 0, sizeof *out);
    out->scale = SETTINGS_SCALE_DEFAULT;
    out->volume = VOLUME_MAX;
    out->statusStrip = 1;
    out->speed = SPEEDS[0];
    out->focusPause = 1;
    out->attract = 1;
    defaultBindings(&out->keys);
    defaultButtons(&out->buttons);
}

// Moves to the next multiple of VOLUME_STEP, so an uneven value from a hand-edited file lands on
// the grid first. Were the step 10, 37 would go up to 40 or down to 30, while 40 would go to 50 or
// 30. The result is held within 0 and VOLUME_MAX.
int32_t stepVolume(int32_t volume, int32_t up) {
    int32_t below = volume / VOLUME_STEP * VOLUME_STEP;
    int32_t next = up ? below + VOLUME_STEP : (below == volume ? below - VOLUME_STEP : below);
    return next < 0 ? 0 : next > VOLUME_MAX ? VOLUME_MAX : next;
}

// Accepts exactly these lower-case words and leaves *flag alone for anything else. The two lists
// are walked together, so they must stay the same length as the loop's count.
static int32_t parseFlag(const char* text, int32_t* flag) {
    static const char* const YES[] = {"yes", "on", "true", "1"};
    static const char* const NO[] = {"no", "off", "false", "0"};
    for (int32_t i = 0; i < 4; i++) {
        if (std::strcmp(text, YES[i]) == 0 || std::strcmp(text, NO[i]) == 0) {
            *flag = std::strcmp(text, YES[i]) == 0;
            return 1;
        }
    }
    return 0;
}

// Window positions beyond this lie on no screen there is.
constexpr int32_t POSITION_LIMIT = 100000;

// Reads "x, y". It can set windowX and then fail on y, so it must be given a scratch copy, as
// parseSetting does.
static int32_t parsePosition(const char* text, Settings* out) {
    char x[16];
    char y[16];
    const char* comma = std::strchr(text, ',');
    // The x part needs room for its terminator, so 15 characters fit and 16 are refused rather
    // than cut to a different number.
    if (comma == nullptr || static_cast<size_t>(comma - text) >= sizeof x) return 0;
    std::memcpy(x, text, static_cast<size_t>(comma - text));
    x[comma - text] = '\0';
    const char* second = comma + 1;
    while (*second == ' ') second++;
    // Spaces are dropped before the comma as well as after it: "120 , 80" gives "120" and "80".
    // Spaces after y are left for parseWholeNumber to judge.
    size_t length = std::strlen(x);
    while (length > 0 && x[length - 1] == ' ') x[--length] = '\0';
    if (std::strlen(second) >= sizeof y) return 0;
    std::snprintf(y, sizeof y, "%s", second);
    if (!parseWholeNumber(x, -POSITION_LIMIT, POSITION_LIMIT, &out->windowX) ||
        !parseWholeNumber(y, -POSITION_LIMIT, POSITION_LIMIT, &out->windowY)) {
        return 0;
    }
    // Tells a position that was read from the zeroed default, since 0, 0 is itself a valid
    // position.
    out->placed = 1;
    return 1;
}

// One unknown name refuses the whole list, so a misspelt key does not leave an action with half
// its keys. The buttons flag picks which set of names counts as known. *keys may already be
// overwritten when this returns 0.
static int32_t parseKeys(const char* text, ActionKeys* keys, int32_t buttons) {
    if (!parseActionKeys(text, keys)) return 0;
    for (int32_t i = 0; i < keys->count; i++) {
        if (!(buttons ? knownButtonName(keys->names[i]) : knownKeyName(keys->names[i]))) return 0;
    }
    return 1;
}

// formatSetting writes the address into a buffer of CONFIG_VALUE_SIZE, so a smaller one would cut
// a long address on saving.
static_assert(SETTINGS_SERVER_SIZE <= CONFIG_VALUE_SIZE, "the address fits a value of the file");

// The world table's address: http:// or https://, no spaces, or empty for none.
static int32_t parseServer(const char* text, char* out) {
    const size_t length = std::strlen(text);
    // A length equal to the size is refused too, as the terminator needs a byte; the copy below
    // therefore never truncates.
    if (length >= static_cast<size_t>(SETTINGS_SERVER_SIZE) ||
        std::strpbrk(text, " \t") != nullptr) {
        return 0;
    }
    // The empty text skips the prefix test and is stored, which is how a line in the file can
    // clear the address.
    if (length > 0 && std::strncmp(text, "http://", 7) != 0 &&
        std::strncmp(text, "https://", 8) != 0) {
        return 0;
    }
    std::snprintf(out, SETTINGS_SERVER_SIZE, "%s", text);
    return 1;
}

// Reads one setting's value into *out. Returns 0 for a bad value (out unchanged).
static int32_t parseSetting(int32_t id, const char* text, Settings* out) {
    // The parsers work on this copy and it is handed over only on success, so a value that fails
    // halfway, such as a good x with a bad y, changes nothing in *out.
    Settings next = *out;
    int32_t read = 0;
    switch (id) {
    case SETTING_SCALE:
        // The comma expression stores the automatic scale and yields 1 as the success flag; a
        // number must lie from 1 to SETTINGS_SCALE_MAX.
        read = std::strcmp(text, "auto") == 0
                   ? (next.scale = SETTINGS_SCALE_AUTO, 1)
                   : parseWholeNumber(text, 1, SETTINGS_SCALE_MAX, &next.scale);
        break;
    case SETTING_FULLSCREEN:
        read = parseFlag(text, &next.fullscreen);
        break;
    case SETTING_WINDOW:
        read = parsePosition(text, &next);
        break;
    case SETTING_MUTED:
        read = parseFlag(text, &next.muted);
        break;
    case SETTING_VOLUME:
        read = parseWholeNumber(text, 0, VOLUME_MAX, &next.volume);
        break;
    case SETTING_STATUS_STRIP:
        read = parseFlag(text, &next.statusStrip);
        break;
    case SETTING_CLASSIC:
        read = parseFlag(text, &next.classic);
        break;
    case SETTING_SPEED:
        read = parseSpeed(text, &next.speed);
        break;
    case SETTING_CALM_FLASHES:
        read = parseFlag(text, &next.calmFlashes);
        break;
    case SETTING_SCALING:
        read = std::strcmp(text, "whole") == 0 || std::strcmp(text, "fill") == 0;
        if (read) next.scaling = std::strcmp(text, "fill") == 0 ? SCALING_FILL : SCALING_WHOLE;
        break;
    case SETTING_FOCUS_PAUSE:
        read = parseFlag(text, &next.focusPause);
        break;
    case SETTING_ATTRACT:
        read = parseFlag(text, &next.attract);
        break;
    case SETTING_SERVER:
        read = parseServer(text, next.server);
        break;
    default:
        // The button ids lie above the key ids, so they are tested first; taking the base off
        // gives the action's index. Id SETTING_KEYS + 2 is the keys of action 2.
        read = id >= SETTING_BUTTONS
                   ? parseKeys(text, &next.buttons.actions[id - SETTING_BUTTONS], 1)
                   : parseKeys(text, &next.keys.actions[id - SETTING_KEYS], 0);
        break;
    }
    if (read) *out = next;
    return read;
}

// Used both to recognise names on loading and to write them on saving, so the two cannot drift
// apart. An id of SETTING_BUTTONS + 1 becomes "buttons." followed by action 1's name.
static void settingName(int32_t id, char* out, size_t size) {
    if (id < SETTING_KEYS) {
        std::snprintf(out, size, "%s", SETTING_NAMES[id]);
    } else if (id >= SETTING_BUTTONS) {
        std::snprintf(out, size, "buttons.%s", actionName(id - SETTING_BUTTONS));
    } else {
        std::snprintf(out, size, "keys.%s", actionName(id - SETTING_KEYS));
    }
}

// The value as the file writes it.
static void formatSetting(int32_t id, const Settings* settings, char* out, int32_t size) {
    // Indexed by a comparison with 0, so a flag holding any nonzero number still picks "yes" and
    // stays inside the array.
    const char* flagText[2] = {"no", "yes"};
    size_t room = static_cast<size_t>(size);
    switch (id) {
    case SETTING_SCALE:
        if (settings->scale == SETTINGS_SCALE_AUTO) {
            std::snprintf(out, room, "auto");
        } else {
            std::snprintf(out, room, "%d", settings->scale);
        }
        break;
    case SETTING_FULLSCREEN:
        std::snprintf(out, room, "%s", flagText[settings->fullscreen != 0]);
        break;
    case SETTING_WINDOW:
        // parsePosition skips the space after the comma, so this form reads back as the same two
        // numbers.
        std::snprintf(out, room, "%d, %d", settings->windowX, settings->windowY);
        break;
    case SETTING_MUTED:
        std::snprintf(out, room, "%s", flagText[settings->muted != 0]);
        break;
    case SETTING_VOLUME:
        std::snprintf(out, room, "%d", settings->volume);
        break;
    case SETTING_STATUS_STRIP:
        std::snprintf(out, room, "%s", flagText[settings->statusStrip != 0]);
        break;
    case SETTING_CLASSIC:
        std::snprintf(out, room, "%s", flagText[settings->classic != 0]);
        break;
    case SETTING_SPEED:
        std::snprintf(out, room, "%d", settings->speed);
        break;
    case SETTING_CALM_FLASHES:
        std::snprintf(out, room, "%s", flagText[settings->calmFlashes != 0]);
        break;
    case SETTING_SCALING:
        std::snprintf(out, room, "%s", settings->scaling == SCALING_FILL ? "fill" : "whole");
        break;
    case SETTING_FOCUS_PAUSE:
        std::snprintf(out, room, "%s", flagText[settings->focusPause != 0]);
        break;
    case SETTING_ATTRACT:
        std::snprintf(out, room, "%s", flagText[settings->attract != 0]);
        break;
    case SETTING_SERVER:
        std::snprintf(out, room, "%s", settings->server);
        break;
    default:
        if (id >= SETTING_BUTTONS) {
            formatActionKeys(&settings->buttons.actions[id - SETTING_BUTTONS], out, size);
            break;
        }
        formatActionKeys(&settings->keys.actions[id - SETTING_KEYS], out, size);
        break;
    }
}

// Where a save writes: the file, its folder (for the lock and the leftovers), the prefix of its
// names and its temporary file's name.
struct SavePlace {
    char path[REPLACE_PATH_SIZE];
    char folder[REPLACE_PATH_SIZE];
    char prefix[REPLACE_PATH_SIZE];
    char temporaryName[REPLACE_PATH_SIZE];
};

// Splits path at its last slash. "conf/settings" gives folder "conf", prefix "conf/" and temporary
// name "settings.tmp"; a bare "settings" gives folder "." and an empty prefix. path must not point
// into *place, which is overwritten as it is read.
static void placeSave(SavePlace* place, const char* path) {
    std::snprintf(place->path, sizeof place->path, "%s", path);
    const char* slash = std::strrchr(path, '/');
    const char* base = slash != nullptr ? slash + 1 : path;
    if (slash == nullptr) {
        std::snprintf(place->folder, sizeof place->folder, ".");
        place->prefix[0] = '\0';
    } else {
        size_t dir = static_cast<size_t>(slash - path);
        // For a file directly under the root, as "/settings", the part before the slash is empty;
        // taking one character keeps "/" as the folder.
        std::snprintf(place->folder, sizeof place->folder, "%.*s",
                      static_cast<int>(dir == 0 ? 1 : dir), path);
        std::snprintf(place->prefix, sizeof place->prefix, "%.*s", static_cast<int>(dir + 1), path);
    }
    std::snprintf(place->temporaryName, sizeof place->temporaryName, "%s.tmp", base);
}

// A settings file kept elsewhere through a symbolic link (a folder of dotfiles) is saved where
// the link leads, so the link stays: when that is a regular file, in a folder of the player's
// own. A link to anything else (a device, a FIFO, a folder) is an odd file: the save replaces
// the link itself and never touches what it leads to.
static void findSavePlace(const char* file, SavePlace* place) {
    // The file's own place is the answer unless followOwnLink reports a link to follow, in which
    // case all four fields are replaced together.
    placeSave(place, file);
    // Shorter than a path buffer by the same 40 bytes that useSettingsFile holds back, so a
    // followed name still has room for ".tmp".
    char real[REPLACE_PATH_SIZE - 40];
    if (followOwnLink(file, real, sizeof real)) placeSave(place, real);
}

// File-level: each is too large for the stack.
static SavePlace savePlace;
// Each use refills these two before reading them, so nothing carries over from one call to the
// next.
static SavePlace givenPlace;

// Tests path against the temporary names beside the given file and beside the file its link leads
// to, because a save may use either place.
int32_t isSettingsTemporaryName(const char* settings, const char* path) {
    placeSave(&givenPlace, settings);
    findSavePlace(settings, &savePlace);
    const ReplaceTarget given = {givenPlace.folder, givenPlace.prefix, givenPlace.temporaryName};
    const ReplaceTarget followed = {savePlace.folder, savePlace.prefix, savePlace.temporaryName};
    return isTemporaryPath(&given, path) || isTemporaryPath(&followed, path);
}

// The pointer leads to the shared buffer, so its text changes when another file is chosen.
const char* settingsFileInUse() { return haveFile ? filePath : nullptr; }

// Forgets the previous file before checking the new one, so a refused path leaves no file in use.
// nullptr is a valid choice meaning no file: it returns 1, loading then gives the defaults and
// saving does nothing. This is also the one place that lifts the bar on writing left by a failed
// read.
int32_t useSettingsFile(const char* path) {
    haveFile = 0;
    keepFileAsIs = 0;
    saveWarned = 0;
    if (path == nullptr) return 1;
    size_t length = std::strlen(path);
    if (length == 0 || length + 40 >= sizeof filePath) return 0;
    std::memcpy(filePath, path, length + 1);
    haveFile = 1;
    return 1;
}

// The first line that loadSettings could not use (1-based), 0 for none.
static int32_t firstBadLine = 0;

int32_t settingsBadLine() { return firstBadLine; }

static void warnBadLine(int32_t line, const char* name, const char* value, const char* why) {
    if (firstBadLine == 0 || line + 1 < firstBadLine) firstBadLine = line + 1;
    std::fprintf(stderr, "karvold: %s:%d: %s '%s' for %s; the default is used\n", filePath,
                 static_cast<int>(line + 1), why, value, name);
}

// Builds each known name in turn and compares exactly; -1 means the name is not one of the game's.
static int32_t settingIdOf(const char* name) {
    char known[CONFIG_NAME_SIZE];
    for (int32_t id = 0; id < SETTING_COUNT; id++) {
        settingName(id, known, sizeof known);
        if (std::strcmp(known, name) == 0) return id;
    }
    return -1;
}

// Whether an action before this one took the key with a line of its own.
static int32_t takenByEarlierLine(const Settings* out, const int32_t* lineOf, int32_t action,
                                  const char* keyName) {
    // Earlier means lower in action order, not higher in the file: action 0's line keeps a shared
    // key even when it stands below action 1's. Actions on their defaults are passed over, as a
    // line outranks a default.
    for (int32_t other = 0; other < action; other++) {
        if (lineOf[SETTING_KEYS + other] >= 0 && actionHolds(&out->keys.actions[other], keyName)) {
            return 1;
        }
    }
    return 0;
}

// A key that two actions' lines name stays with the first; the later line is a bad one. Where
// an action keeps its defaults, a key another action's line took is no longer its own.
static void settleKeys(Settings* out, int32_t* lineOf) {
    Settings defaults;
    defaultSettings(&defaults);
    // First pass, over actions with a line of their own. It has to finish before the defaults are
    // trimmed, since a refused line turns its action into one of those on defaults.
    for (int32_t action = 0; action < ACTION_COUNT; action++) {
        int32_t line = lineOf[SETTING_KEYS + action];
        const ActionKeys* keys = &out->keys.actions[action];
        for (int32_t i = 0; line >= 0 && i < keys->count; i++) {
            if (takenByEarlierLine(out, lineOf, action, keys->names[i])) {
                char name[CONFIG_NAME_SIZE];
                char value[CONFIG_VALUE_SIZE];
                // Only the line number was kept, so the name and value are read again for the
                // warning.
                parseConfigLine(loaded.lines[line], name, value);
                warnBadLine(line, name, value, "a key another action has in");
                out->keys.actions[action] = defaults.keys.actions[action];
                // From here the action counts as having no line: it no longer holds keys against
                // later actions, and the second pass trims its restored defaults.
                lineOf[SETTING_KEYS + action] = -1;
            }
        }
    }
    // Second pass, over actions on their defaults. If an action's only default key was given to
    // another action in the file, it ends with no keys at all.
    for (int32_t action = 0; action < ACTION_COUNT; action++) {
        ActionKeys* keys = &out->keys.actions[action];
        if (lineOf[SETTING_KEYS + action] >= 0) continue;
        // The surviving keys are gathered apart and copied back at the end, so the list is not
        // altered while it is being walked and the unused slots end up zero.
        ActionKeys kept = {};
        for (int32_t i = 0; i < keys->count; i++) {
            if (!boundElsewhere(&out->keys, keys->names[i], action)) {
                std::memcpy(kept.names[kept.count++], keys->names[i], KEY_NAME_SIZE);
            }
        }
        *keys = kept;
    }
}

// *out is complete whatever happens, because the defaults go in first. Returns 0 only when the
// file could not be read; bad lines still give 1 and are reported through settingsBadLine.
int32_t loadSettings(Settings* out) {
    defaultSettings(out);
    firstBadLine = 0;
    if (!haveFile) return 1;
    int32_t read = readConfigFile(filePath, &loaded);
    if (read != CONFIG_READ_OK) {
        // Saving after this would write over content that was never understood, so it stays barred
        // until useSettingsFile is called again.
        keepFileAsIs = 1;
        const char* why = read == CONFIG_READ_FAILED        ? "cannot be read"
                          : read == CONFIG_READ_NOT_TEXT    ? "is not a settings file"
                          : read == CONFIG_READ_NOT_REGULAR ? "is not a regular file"
                                                            : "is too large";
        std::fprintf(stderr, "karvold: the settings file %s %s; the defaults are used\n", filePath,
                     why);
        loaded.lineCount = 0;
        return 0;
    }
    // For each setting, the line that supplied its value, or -1 where the default stands.
    // settleKeys uses the key entries to tell the player's choices from defaults.
    int32_t lineOf[SETTING_COUNT];
    for (int32_t& line : lineOf) line = -1;
    for (int32_t line = 0; line < loaded.lineCount; line++) {
        char name[CONFIG_NAME_SIZE];
        char value[CONFIG_VALUE_SIZE];
        if (!parseConfigLine(loaded.lines[line], name, value)) continue;
        int32_t id = settingIdOf(name);
        if (id < 0) continue;                                 // not the game's: kept as it is
        // This comes before the value is parsed, so a replaced line draws no warning. It also
        // means that a bad last line gives the default, not the value of an earlier good one.
        if (findConfigLine(&loaded, name) != line) continue;  // a later line wins
        if (parseSetting(id, value, out)) {
            lineOf[id] = line;
        } else {
            warnBadLine(line, name, value, "bad value");
        }
    }
    settleKeys(out, lineOf);
    return 1;
}

// Why the last save failed, as one line's text; "" after one that had nothing to do.
static char saveProblem[REPLACE_PATH_SIZE + 160] = "";

// Returns 1 only when the file was written. 0 covers both nothing to do and a failure;
// settingsSaveProblem tells them apart, being empty for the first.
int32_t saveSettings(const Settings* settings, uint32_t changed) {
    saveProblem[0] = '\0';
    if (!haveFile || keepFileAsIs || changed == 0) return 0;
    // All the changes go over in one call, so each needs text that lasts until then; a single
    // shared buffer would leave every entry with the last setting's text.
    static char names[SETTING_COUNT][CONFIG_NAME_SIZE];
    static char values[SETTING_COUNT][CONFIG_VALUE_SIZE];
    ConfigChange changes[SETTING_COUNT + 1];
    // The first entry has no name and carries the comment for a new file. Settings therefore start
    // at 1 while their texts start at 0: with two bits set, changes[1] and changes[2] use slots 0
    // and 1, and count ends at 3.
    changes[0] = {nullptr, FILE_COMMENT};
    int32_t count = 1;
    for (int32_t id = 0; id < SETTING_COUNT; id++) {
        if ((changed & settingBit(id)) == 0) continue;
        settingName(id, names[count - 1], CONFIG_NAME_SIZE);
        formatSetting(id, settings, values[count - 1], CONFIG_VALUE_SIZE);
        changes[count] = {names[count - 1], values[count - 1]};
        count++;
    }
    // Worked out at every save, so a link made or moved since loading is followed as it stands
    // now.
    findSavePlace(filePath, &savePlace);
    const ReplaceTarget target = {savePlace.folder, savePlace.prefix, savePlace.temporaryName};
    if (saveConfigChanges(&target, savePlace.path, changes, count)) return 1;
    // Names the place actually written to, which for a followed link is its target and not the
    // path the player gave.
    std::snprintf(saveProblem, sizeof saveProblem, "cannot save the settings to '%s': %s",
                  savePlace.path, configSaveProblem());
    if (!saveWarned) {
        std::fprintf(stderr, "karvold: %s\n", saveProblem);
        saveWarned = 1;
    }
    return 0;
}

// The text stays until the next saveSettings call, which clears it before doing anything else.
const char* settingsSaveProblem() { return saveProblem; }
