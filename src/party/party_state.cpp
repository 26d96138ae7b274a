#include "party/party_state.h"

#include <cstdio>

namespace {

// Writes the text outside the lock; says so when saving stops working, or
// works again after it had stopped.
bool write_queue(const std::string& text, bool was_unsaved) {
    bool ok = party_queue_write(text);
    if (!ok && !was_unsaved)
        std::fprintf(stderr, "Cannot write %s: the party goes on, but its queue is not saved (tried "
                     "again every %d s)\n", PARTY_QUEUE_FILE, static_cast<int>(PARTY_SAVE_RETRY.count()));
    if (ok && was_unsaved) std::fprintf(stderr, "%s is saved again\n", PARTY_QUEUE_FILE);
    return ok;
}

// Under the lock, after a write: the pages told when unsaved changes.
void note_saved(PartyState* state, bool ok) {
    if (state->unsaved == !ok) return;
    state->unsaved = !ok;
    party_state_changed(state);
}

void saver_loop(PartyState* state) {
    std::unique_lock<std::mutex> held(state->lock);
    auto due = [&] { return state->save_pending || state->saver_stopping; };
    for (;;) {
        // While unsaved, the turns are written again after a while even
        // with no change, so that a disk with room again clears it.
        if (state->unsaved) state->save_wanted.wait_for(held, PARTY_SAVE_RETRY, due);
        else state->save_wanted.wait(held, due);
        if (state->saver_stopping && !state->save_pending) return;
        state->save_pending = false;
        std::string text = party_queue_text(state->turns, state->names);
        bool was_unsaved = state->unsaved;
        held.unlock();
        bool ok = write_queue(text, was_unsaved);
        held.lock();
        note_saved(state, ok);
    }
}

}  // namespace

void party_state_changed(PartyState* state) {
    ++state->version;
    if (state->on_change) state->on_change();
}

void party_state_save(PartyState* state, std::unique_lock<std::mutex>& held) {
    if (state->saver_running) {
        state->save_pending = true;
        state->save_wanted.notify_one();
        return;
    }
    std::string text = party_queue_text(state->turns, state->names);
    bool was_unsaved = state->unsaved;
    held.unlock();
    bool ok = write_queue(text, was_unsaved);
    held.lock();
    note_saved(state, ok);
    held.unlock();
}

void party_saver_start(PartyState* state) {
    state->saver_running = true;
    state->saver = std::thread(saver_loop, state);
}

void party_saver_stop(PartyState* state) {
    if (!state->saver_running) return;
    {
        // Set under the lock, or the saver could miss it between testing its condition and going
        // to sleep.
        std::lock_guard<std::mutex> held(state->lock);
        state->saver_stopping = true;
    }
    state->save_wanted.notify_one();
    state->saver.join();
    state->saver_running = false;
}
