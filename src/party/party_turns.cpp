#include "party/party_turns.h"

#include <algorithm>

namespace {

// The index of the singer who sings next, or singers.size() when nobody
// has a song waiting.
size_t next_singer_index(const PartyTurns& turns) {
    size_t n = turns.singers.size();
    for (size_t i = 0; i < n; ++i) {
        // The modulo wraps a turn equal to n: with 3 singers and turn 3 the search visits 0, 1, 2.
        // With no singers the loop body never runs, so there is no division by zero.
        size_t at = (turns.turn + i) % n;
        if (!turns.singers[at].songs.empty()) return at;
    }
    return n;
}

struct EntryPlace {
    size_t singer = 0;
    size_t position = 0;
    bool found = false;
};

EntryPlace find_entry(const PartyTurns& turns, uint32_t entry) {
    for (size_t s = 0; s < turns.singers.size(); ++s) {
        const std::vector<PartyEntry>& songs = turns.singers[s].songs;
        for (size_t p = 0; p < songs.size(); ++p)
            if (songs[p].entry == entry) return {s, p, true};
    }
    return {};
}

size_t singer_index(const PartyTurns& turns, const std::string& name) {
    for (size_t i = 0; i < turns.singers.size(); ++i)
        if (turns.singers[i].name == name) return i;
    return turns.singers.size();
}

// A name is the guest's to use unless songs of someone else's wait or are
// sung under it.
bool name_free_for(const PartyTurns& turns, const PartySinger* who, const std::string& owner) {
    if (turns.has_now && who && turns.now.singer == who->name && turns.now.owner != owner) return false;
    if (!who) return true;
    for (const PartyEntry& e : who->songs)
        if (e.owner != owner) return false;
    return true;
}

// Numbers from 1 again, in the order of the lists, the song sung first: the
// numbers stay below the reader's bound, with the same order.
void renumber(PartyTurns* turns) {
    uint32_t next = 1;
    if (turns->has_now) turns->now.entry = next++;
    for (PartySinger& s : turns->singers)
        for (PartyEntry& e : s.songs) e.entry = next++;
    turns->next_entry = next;
}

}  // namespace

// The pointer leads into the singers vector, so adding, removing or moving a singer can invalidate
// it.
PartySinger* party_find_singer(PartyTurns* turns, const std::string& name) {
    size_t i = singer_index(*turns, name);
    return i < turns->singers.size() ? &turns->singers[i] : nullptr;
}

size_t party_waiting_count(const PartyTurns& turns) {
    size_t count = 0;
    for (const PartySinger& s : turns.singers) count += s.songs.size();
    return count;
}

size_t party_guest_count(const PartyTurns& turns, const std::string& owner) {
    size_t count = 0;
    for (const PartySinger& s : turns.singers)
        for (const PartyEntry& e : s.songs) count += e.owner == owner;
    return count;
}

void party_drop_empty_singers(PartyTurns* turns) {
    for (size_t i = turns->singers.size(); i-- > 0;) {
        const PartySinger& s = turns->singers[i];
        bool singing = turns->has_now && turns->now.singer == s.name;
        if (!s.songs.empty() || singing) continue;
        turns->singers.erase(turns->singers.begin() + static_cast<std::ptrdiff_t>(i));
        if (i < turns->turn) --turns->turn;
    }
}

PartyResult party_add(PartyTurns* turns, int32_t song, const std::string& singer, int16_t key,
                      const std::string& owner, bool host, uint32_t* entry) {
    if (party_waiting_count(*turns) >= PARTY_MAX_ENTRIES) return PARTY_FULL;
    PartySinger* who = party_find_singer(turns, singer);
    if (!host && !name_free_for(*turns, who, owner)) return PARTY_NAME_TAKEN;
    if (!host && party_guest_count(*turns, owner) >= PARTY_MAX_PER_GUEST) return PARTY_GUEST_FULL;
    if (who && who->songs.size() >= PARTY_MAX_PER_SINGER) return PARTY_SINGER_FULL;
    if (turns->next_entry >= PARTY_LAST_ENTRY) renumber(turns);
    if (!who) {
        // The end of the rotation is the end of the round under way: the
        // newcomer sings after everyone still to sing in it.
        turns->singers.push_back(PartySinger{singer, {}});
        who = &turns->singers.back();
    }
    PartyEntry e;
    e.entry = turns->next_entry++;
    e.song = song;
    e.key = std::clamp(key, PARTY_KEY_MIN, PARTY_KEY_MAX);
    e.singer = singer;
    e.owner = owner;
    who->songs.push_back(e);
    *entry = e.entry;
    return PARTY_OK;
}

PartyResult party_remove_entry(PartyTurns* turns, uint32_t entry, const std::string& owner,
                               bool host) {
    EntryPlace place = find_entry(*turns, entry);
    if (!place.found) return PARTY_NOT_FOUND;
    std::vector<PartyEntry>& songs = turns->singers[place.singer].songs;
    if (!host && songs[place.position].owner != owner) return PARTY_FORBIDDEN;
    songs.erase(songs.begin() + static_cast<std::ptrdiff_t>(place.position));
    party_drop_empty_singers(turns);
    return PARTY_OK;
}

PartyResult party_remove_singer(PartyTurns* turns, const std::string& name) {
    size_t i = singer_index(*turns, name);
    if (i == turns->singers.size()) return PARTY_NOT_FOUND;
    turns->singers.erase(turns->singers.begin() + static_cast<std::ptrdiff_t>(i));
    // The singers after the removed one move up a place, and so does the
    // turn when it was among them.
    if (i < turns->turn) --turns->turn;
    return PARTY_OK;
}

PartyResult party_move_singer(PartyTurns* turns, const std::string& name, size_t to) {
    size_t from = singer_index(*turns, name);
    if (from == turns->singers.size()) return PARTY_NOT_FOUND;
    PartySinger moving = std::move(turns->singers[from]);
    turns->singers.erase(turns->singers.begin() + static_cast<std::ptrdiff_t>(from));
    // Taking out a singer before the turn shifts the due singer down by one. With four singers and
    // turn 2, moving singer 0 to 3 makes the turn 1, still the same person; moving 3 to 0 leaves
    // it at 2 here, and the insertion below raises it to 3.
    if (from < turns->turn) --turns->turn;
    to = std::min(to, turns->singers.size());
    turns->singers.insert(turns->singers.begin() + static_cast<std::ptrdiff_t>(to),
                          std::move(moving));
    // Put before the turn, the singer has sung in this round; put at the
    // turn, they sing next.
    if (to < turns->turn) ++turns->turn;
    return PARTY_OK;
}

PartyResult party_move_entry(PartyTurns* turns, uint32_t entry, size_t to) {
    EntryPlace place = find_entry(*turns, entry);
    if (!place.found) return PARTY_NOT_FOUND;
    std::vector<PartyEntry>& songs = turns->singers[place.singer].songs;
    PartyEntry moving = songs[place.position];
    songs.erase(songs.begin() + static_cast<std::ptrdiff_t>(place.position));
    // The limit is the length after the erase, so to is the final position: in a list of three, 9
    // becomes 2, the last place.
    to = std::min(to, songs.size());
    songs.insert(songs.begin() + static_cast<std::ptrdiff_t>(to), moving);
    return PARTY_OK;
}

const PartyEntry* party_peek_next(const PartyTurns& turns) {
    size_t i = next_singer_index(turns);
    return i < turns.singers.size() ? &turns.singers[i].songs.front() : nullptr;
}

bool party_take_next(PartyTurns* turns) {
    size_t i = next_singer_index(*turns);
    if (i == turns->singers.size()) return false;
    std::vector<PartyEntry>& songs = turns->singers[i].songs;
    // Copied before the erase, which would destroy the entry; whatever now held is overwritten.
    turns->now = songs.front();
    turns->has_now = true;
    songs.erase(songs.begin());
    // May equal singers.size() after the last singer; the search wraps it.
    turns->turn = i + 1;
    return true;
}

const PartyEntry* party_announce_next(PartyTurns* turns) {
    size_t i = next_singer_index(*turns);
    if (i == turns->singers.size()) return nullptr;
    turns->turn = i;
    return &turns->singers[i].songs.front();
}

PartySkip party_skip(PartyTurns* turns, uint32_t entry) {
    if (turns->has_now && turns->now.entry == entry) return PARTY_SKIP_SUNG;
    const PartyEntry* next = turns->has_now ? nullptr : party_peek_next(*turns);
    if (next && next->entry == entry) {
        party_take_next(turns);
        party_finish_now(turns);
        return PARTY_SKIP_DROPPED;
    }
    return find_entry(*turns, entry).found ? PARTY_SKIP_NOT_NEXT : PARTY_SKIP_OVER;
}

void party_finish_now(PartyTurns* turns) {
    turns->has_now = false;
    turns->now = PartyEntry{};
    party_drop_empty_singers(turns);
}

void party_requeue_now(PartyTurns* turns) {
    if (!turns->has_now) return;
    size_t i = singer_index(*turns, turns->now.singer);
    if (i == turns->singers.size()) {
        // The singer was removed while singing, so they rejoin at the turn, ahead of whoever was
        // due.
        i = std::min(turns->turn, turns->singers.size());
        turns->singers.insert(turns->singers.begin() + static_cast<std::ptrdiff_t>(i),
                              PartySinger{turns->now.singer, {}});
    }
    std::vector<PartyEntry>& songs = turns->singers[i].songs;
    // The entry goes back whole, keeping its number and owner, so its guest can still take it
    // back.
    songs.insert(songs.begin(), turns->now);
    turns->turn = i;
    party_finish_now(turns);
}

std::vector<PartyEntry> party_upcoming(const PartyTurns& turns) {
    // The rotation played forward on a copy of the lists: positions only,
    // so the copy holds no strings.
    size_t n = turns.singers.size();
    // taken[i] counts the songs of singer i already placed in the order. With two songs for A, one
    // for B and turn 1, the passes pick B, A, A; then no list has any left and the loop ends.
    std::vector<size_t> taken(n, 0);
    std::vector<PartyEntry> order;
    order.reserve(party_waiting_count(turns));
    size_t turn = turns.turn;
    for (;;) {
        size_t pick = n;
        for (size_t i = 0; i < n && pick == n; ++i) {
            size_t at = (turn + i) % n;
            if (taken[at] < turns.singers[at].songs.size()) pick = at;
        }
        if (pick == n) break;
        order.push_back(turns.singers[pick].songs[taken[pick]++]);
        turn = pick + 1;
    }
    return order;
}
