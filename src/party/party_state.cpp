#include "party/party_state.h"

#include <cstdio>

namespace {

// Writes the text; says so once when saving stops working.
void write_queue(PartyState* state, const std::string& text) {
    bool ok = party_queue_write(text);
    if (!ok && !state->save_failing)
        std::fprintf(stderr, "Cannot write %s: the party goes on, but its queue is not saved\n",
                     PARTY_QUEUE_FILE);
    state->save_failing = !ok;
}

void saver_loop(PartyState* state) {
    std::unique_lock<std::mutex> held(state->lock);
    for (;;) {
        state->save_wanted.wait(held, [&] { return state->save_pending || state->saver_stopping; });
        if (!state->save_pending) return;
        state->save_pending = false;
        std::string text = party_queue_text(state->turns, state->names);
        held.unlock();
        write_queue(state, text);
        held.lock();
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
    held.unlock();
    write_queue(state, text);
}

void party_saver_start(PartyState* state) {
    state->saver_running = true;
    state->saver = std::thread(saver_loop, state);
}

void party_saver_stop(PartyState* state) {
    if (!state->saver_running) return;
    {
        std::lock_guard<std::mutex> held(state->lock);
        state->saver_stopping = true;
    }
    state->save_wanted.notify_one();
    state->saver.join();
    state->saver_running = false;
}
