// The party's web side as a module of its own (libcantovo-party.so): its
// server, the request handling, the turns and their file, and the QR codes.
// The player loads it when the party first opens, so that a start without
// the party maps none of what the server needs (cpp-httplib, OpenSSL,
// brotli, the shared C++ runtime).
//
// The two sides may run different C++ runtimes (the player links its own
// statically), so only C crosses: records of numbers and fixed-size text,
// and C strings the callee copies before it returns. Nothing is allocated
// on one side and freed on the other, no exception leaves a call, and the
// module's threads call the player only through the wake it was given.
#pragma once
#include <stddef.h>
#include <stdint.h>

extern "C" {

// What the pages ask of the main line.
enum PartyCommandKind : uint8_t {
    PARTY_SKIP,       // end the song of entry; the next follows after the countdown
    PARTY_STOP,       // end the song and hold the queue
    PARTY_START_NOW,  // the next song at once, countdown or hold alike
    PARTY_VOLUME,     // value: 0..100 percent
    PARTY_CLOSE,
    // Hear yourself, the singer's microphone through the speakers: each
    // command one of its settings, the others as they are.
    PARTY_MIC_ON,       // value: 1 on, 0 off
    PARTY_MIC_LEVEL,    // value: 0..PARTY_MIC_LEVEL_MAX percent
    PARTY_MIC_ECHO,     // value: a PartyEcho
    PARTY_SCORE_LEVEL,  // value: a PartyScoreLevel, for the songs scored from the next on
};

enum PartyEcho : uint8_t { PARTY_ECHO_OFF, PARTY_ECHO_ROOM, PARTY_ECHO_HALL };
// The score's own order (SCORE_LEVEL_* of score/score_rules.h).
enum PartyScoreLevel : uint8_t { PARTY_SCORE_NORMAL, PARTY_SCORE_EASY, PARTY_SCORE_HARD };
constexpr int PARTY_MIC_LEVEL_MAX = 200;

struct PartyCommand {
    PartyCommandKind kind;
    int value = 0;
    uint32_t entry = 0;  // PARTY_SKIP: the song it means, still being sung when taken
};

// A song of the catalogue, UTF-8.
struct PartyModuleSong {
    const char* file;   // module file name
    const char* title;
};

// A singer's name, UTF-8: at most 24 characters of at most 4 bytes.
constexpr size_t PARTY_SINGER_BYTES = 24 * 4 + 1;

// A waiting entry, or the song being sung.
struct PartyModuleEntry {
    uint32_t entry;
    int32_t song;  // catalogue entry
    int16_t key;
    char singer[PARTY_SINGER_BYTES];
};

// What is playing, for the pages. title, singer, key and party_song count
// only with song_changed (a song started or ended); the rest every time.
struct PartyModuleNow {
    int song_changed;
    int playing;     // a song of the party, or any song started on the screen
    int party_song;  // the song is the one the turns gave (its entry and singer)
    const char* title;
    const char* singer;  // the party song's singer (also when the turns no longer hold it)
    int16_t key;
    const char* line;  // the current lyric line
    int countdown;     // seconds until the next song starts by itself, or -1
    int holding;       // the host stopped: no song starts by itself
    int volume;        // percent
    // The last song the party could not play, as one line (empty: none).
    const char* unplayable;
    // Hear yourself and the scoring level as the player has them: mic_on
    // 0 or 1, mic_level percent, mic_echo a PartyEcho, score_level a
    // PartyScoreLevel; mic_on and score_level -1 where the player has no
    // such control (the host's page then shows none).
    int mic_on, mic_level, mic_echo;
    int score_level;
};

// Bumped whenever a member or a record above changes.
constexpr uint32_t PARTY_MODULE_VERSION = 3;
constexpr size_t PARTY_HOST_TOKEN_BYTES = 33;  // 32 hex digits and the NUL

struct PartyModule {
    uint32_t version;  // PARTY_MODULE_VERSION as the module was built
    uint32_t size;     // sizeof (PartyModule) as the module was built
    // Reads the saved turns, starts the saver and the server on the first
    // free port (listen: an address, 0.0.0.0 for all); wake is called on
    // the module's threads when the main line should look. The port, or
    // -1 when the party stays closed. message gets what the user should be
    // told (lines; empty when nothing), token the host's.
    int (*open)(const PartyModuleSong* songs, size_t song_count, const char* listen,
                void (*wake)(void), int volume, char* token, char* message, size_t message_size);
    // Ends the streams, the server and the saver (the last turns written).
    void (*close)(void);
    // Moves up to capacity of the commands the pages posted, oldest first,
    // into out; how many. A skip whose song is no longer the one being sung
    // (it ended by itself meanwhile) is dropped on the way.
    size_t (*take_commands)(PartyCommand* out, size_t capacity);
    // The first capacity waiting entries in the order they will be sung;
    // how many there were (at most capacity).
    size_t (*upcoming)(PartyModuleEntry* out, size_t capacity);
    // The next entry becomes the song being sung (into *out; saved, the
    // pages told): 1, or 0 when none waits.
    int (*take_next)(PartyModuleEntry* out);
    // The song being sung is over (or the next one is dropped unplayed,
    // once taken): it leaves the turns.
    void (*finish_now)(void);
    // The next entry is announced (into *out): from now on it stays next
    // (party_announce_next). 1, or 0 when none waits.
    int (*announce)(PartyModuleEntry* out);
    // A waiting entry leaves the turns unplayed (one that cannot play).
    void (*drop)(uint32_t entry);
    void (*publish)(const PartyModuleNow* now);
    // The QR code of the text: its modules per side (0 when it does not
    // fit or capacity is short), dark[y * size + x] 1 for a dark module.
    int (*qr)(const char* text, uint8_t* dark, size_t capacity);
    // 1 while the turns cannot be written to Cantovo.QUE (the last write
    // failed, none has worked since): the changes are kept, but a crash
    // would lose them, and the screen should say so. 0 when saved.
    int (*unsaved)(void);
};

// The module's one exported function.
#define PARTY_MODULE_ENTRY "cantovo_party_module"
typedef const PartyModule* (*PartyModuleEntryPoint)(void);
const PartyModule* cantovo_party_module(void);

}  // extern "C"
