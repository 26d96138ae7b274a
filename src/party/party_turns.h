// The turns of a party, as karaoke hosts keep them: each singer has a list
// of songs, and the singers take turns in a rotation. The next song is the
// first song of the next singer whose list is not empty. A new singer joins
// at the end of the rotation, that is at the end of the round under way; a
// singer with nothing left waiting leaves it when their song is over (or
// their last is taken back), and joins at the end again with the next.
// Each guest has one share, whatever names they use: five songs waiting,
// and a name is theirs while it has songs of theirs waiting or singing.
// Pure code: no clock, no file, no lock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t PARTY_MAX_ENTRIES = 200;      // waiting, all singers together
constexpr size_t PARTY_MAX_PER_SINGER = 5;     // waiting, one singer
constexpr size_t PARTY_MAX_PER_GUEST = 5;      // waiting, one guest under any names
// Every singer in the rotation has a song waiting, but the one singing.
constexpr size_t PARTY_MAX_SINGERS = PARTY_MAX_ENTRIES + 1;
// The largest entry number and the largest next number: past it, the
// entries are numbered again from 1.
constexpr uint32_t PARTY_LAST_ENTRY = UINT32_MAX - 1;
constexpr int16_t PARTY_KEY_MIN = -6;
constexpr int16_t PARTY_KEY_MAX = 6;

struct PartyEntry {
    uint32_t entry = 0;   // number given when queued, never reused in a party
    int32_t song = 0;     // catalogue entry
    int16_t key = 0;      // semitones, PARTY_KEY_MIN..PARTY_KEY_MAX
    std::string singer;
    std::string owner;    // who may take it back (a digest of the guest's token)
};

struct PartySinger {
    std::string name;
    std::vector<PartyEntry> songs;  // in the order they will be sung
};

struct PartyTurns {
    std::vector<PartySinger> singers;  // the rotation
    // Where the search for the next singer starts: the singer after the one
    // who sang last (singers.size() at the end of a round).
    size_t turn = 0;
    uint32_t next_entry = 1;
    bool has_now = false;
    PartyEntry now;  // the song being sung, out of its singer's list
};

enum PartyResult : uint8_t {
    PARTY_OK,
    PARTY_NOT_FOUND,
    PARTY_FORBIDDEN,
    PARTY_FULL,          // PARTY_MAX_ENTRIES waiting
    PARTY_SINGER_FULL,   // PARTY_MAX_PER_SINGER waiting for this singer
    PARTY_GUEST_FULL,    // PARTY_MAX_PER_GUEST waiting for this guest
    PARTY_NAME_TAKEN,    // the name has another guest's songs waiting or singing
};

// Queues a song for singer (joining the rotation when new) on owner's
// behalf; *entry gets its number. The host (host true) is held to neither
// the guest's share nor the names of others.
PartyResult party_add(PartyTurns* turns, int32_t song, const std::string& singer, int16_t key,
                      const std::string& owner, bool host, uint32_t* entry);
// Takes an entry back: owner's own, or anyone's when host. The song being
// sung is not in the lists and is not found here.
PartyResult party_remove_entry(PartyTurns* turns, uint32_t entry, const std::string& owner,
                               bool host);
// The host's moves and removals. Positions are clamped into the list.
PartyResult party_remove_singer(PartyTurns* turns, const std::string& name);
PartyResult party_move_singer(PartyTurns* turns, const std::string& name, size_t to);
PartyResult party_move_entry(PartyTurns* turns, uint32_t entry, size_t to);

// The entry that would be sung next, or nullptr when every list is empty.
const PartyEntry* party_peek_next(const PartyTurns& turns);
// Makes the next entry the song being sung and passes the turn on; false
// when every list is empty.
bool party_take_next(PartyTurns* turns);
// The next entry is announced (the countdown names it): the turn moves on
// to its singer, past the singers with nothing waiting, so that no newcomer
// and no singer who was passed over comes before it. nullptr when every
// list is empty.
const PartyEntry* party_announce_next(PartyTurns* turns);
// The song being sung is over; its singer leaves the rotation when nothing
// of theirs waits.
void party_finish_now(PartyTurns* turns);
// Puts the song being sung back at the head of its singer's list, the turn
// on that singer (a song cut off, as by a crash, is sung again).
void party_requeue_now(PartyTurns* turns);

enum PartySkip : uint8_t {
    PARTY_SKIP_SUNG,      // the song being sung: the main line is to end it
    PARTY_SKIP_DROPPED,   // the next song, taken out unplayed; its singer's turn is over
    PARTY_SKIP_NOT_NEXT,  // waiting, but not next: nothing done
    PARTY_SKIP_OVER,      // not in the turns (sung, skipped or taken back): nothing done
};
// A skip names the entry it means: the song being sung or, while none is,
// the next one (the one announced). Any other is no longer the song the
// skip was meant for, and nothing is done.
PartySkip party_skip(PartyTurns* turns, uint32_t entry);

// Every waiting entry in the order they will be sung, as things stand.
std::vector<PartyEntry> party_upcoming(const PartyTurns& turns);
size_t party_waiting_count(const PartyTurns& turns);
// The songs the guest has waiting, under any name.
size_t party_guest_count(const PartyTurns& turns, const std::string& owner);
// Drops the singers with nothing waiting who are not singing.
void party_drop_empty_singers(PartyTurns* turns);
PartySinger* party_find_singer(PartyTurns* turns, const std::string& name);
