#include "party/party_state.h"

#include <cstdio>


void party_state_changed(PartyState* state) {
    ++state->version;
    state->changed.notify_all();
}

PartySnapshot party_state_snapshot(PartyState* state) {
    return {state->version, party_queue_text(state->turns, state->names)};
}

bool party_state_save(PartyState* state, const PartySnapshot& snapshot) {
    std::lock_guard<std::mutex> hold(state->save_lock);
    if (snapshot.version <= state->saved_version) return true;  // a newer one is on disk
    bool ok = party_queue_write(snapshot.text);
    if (ok) state->saved_version = snapshot.version;
    // Said once when saving stops working, not at every change after.
    if (!ok && !state->save_failing)
        std::fprintf(stderr, "Cannot write %s: the party goes on, but its queue is not saved\n",
                     PARTY_QUEUE_FILE);
    state->save_failing = !ok;
    return ok;
}
