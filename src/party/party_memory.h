// The allocator's share of the party's memory. glibc gives a thread that
// meets a busy arena one of its own, up to eight per core, and each keeps
// what its thread once held: the 64 connection threads kept about 120 KB
// apiece, and shared arenas grew by their scattered free pieces. So while
// the party serves, its threads share a few arenas, and what was freed is
// given back now and then.
#pragma once

constexpr int PARTY_ARENAS = 4;
constexpr int PARTY_GIVE_BACK_SECONDS = 5;

// Before the server's threads first allocate. The limit holds for the rest
// of the run: glibc fixes it when the next arena would be made.
void party_memory_share_arenas();
// Returns the free pages of every arena to the system (a millisecond or so).
void party_memory_give_back();
