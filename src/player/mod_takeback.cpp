// Taking back queued audio. An output with a long buffer has rendered up to
// a second ahead of what is heard; when the levels, the key or the tempo
// change it asks for the sound again from just ahead of the listener. libxmp
// cannot step back, so two more contexts play the module tick by tick a
// little behind what is heard, with the settings the lead used (the
// history). On a take-back the most advanced of them steps up to the frame
// asked for and becomes the lead; the old lead is rebuilt from the start by
// a worker, to follow again.
//
// A key moves the notes of a context's module, and a note already sounding
// keeps the pitch it started with; so a new key needs contexts that played
// in it from the start. The worker rebuilds the followers in the new key,
// and the first one ready takes over: from there on the song sounds exactly
// as if it had been in that key all along. An output without a long queue
// gets one such follower, which takes over where the output stands.
#include "player/mod_takeback.h"

#include <algorithm>
#include <cstring>

#include "platform/audio.h"
#include "player/mod_player.h"
#include "player/mod_render.h"

namespace {

// A follower stays this far behind what is heard: the longest tick (32 BPM
// at the slowest tempo), so that it never steps past a frame a take-back
// may ask for.
int64_t longest_tick() {
    return static_cast<int64_t>(mod_player.loaded.rate) * 5 / 64 * 100 / MOD_TEMPO_MIN + 1;
}

void reset_progress(ModPass* pass) {
    xmp_context ctx = pass->ctx;
    xmp_module* module = pass->module;
    *pass = ModPass{};
    pass->ctx = ctx;
    pass->module = module;
}

// Loads the module into a context of its own and starts it as the lead was.
bool load_pass(ModPass* pass) {
    *pass = ModPass{};
    pass->ctx = xmp_create_context();
    if (!pass->ctx) return false;
    if (xmp_load_module_from_memory(pass->ctx, mod_player.loaded.image.data(),
                                    static_cast<long>(mod_player.loaded.image.size())) != 0) {
        xmp_free_context(pass->ctx);
        pass->ctx = nullptr;
        return false;
    }
    xmp_module_info info;
    xmp_get_module_info(pass->ctx, &info);
    pass->module = info.mod;
    mod_prepare_module(info.mod, mod_player.loaded.skip_volume_slide);
    mod_pass_set_key(pass, mod_wanted_settings().key);
    if (mod_start_context(pass->ctx) != 0) {
        xmp_release_module(pass->ctx);
        xmp_free_context(pass->ctx);
        *pass = ModPass{};
        return false;
    }
    return true;
}

void release_pass(ModPass* pass) {
    if (!pass->ctx) return;
    xmp_end_player(pass->ctx);
    xmp_release_module(pass->ctx);
    xmp_free_context(pass->ctx);
    *pass = ModPass{};
}

// Steps a pass through the ticks before frame target, each with the
// settings the lead played it with. Until the last half second it plays
// them silent, which libxmp mixes in a fraction of the time (what it plays
// there is never heard); by the target its voices sound as the lead's did.
void step_until(ModPass* pass, const std::vector<SoundChange>& history, int64_t target) {
    int64_t audible_from = target - mod_player.loaded.rate / 2;
    while (pass->next_frame < target && !mod_player.worker.stop.load()) {
        SoundSettings settings = mod_settings_at(history, pass->ticks);
        if (pass->next_frame < audible_from) settings.levels = 0;
        mod_pass_step(pass, settings);
    }
}

int find_role(PassRole role) {
    for (int i = 0; i < MOD_PASSES; ++i)
        if (mod_player.render.roles[i] == role) return i;
    return -1;
}

// Brings a spare from the start to just behind what is heard. It never
// passes what is heard, and the history never changes below that, so what
// it plays is what the lead played.
void rebuild(ModPass* pass) {
    xmp_end_player(pass->ctx);
    int key = mod_wanted_settings().key;
    bool started = mod_start_context(pass->ctx) == 0;
    reset_progress(pass);
    mod_pass_set_key(pass, key);
    std::vector<SoundChange> history;
    {
        std::lock_guard<std::mutex> lock(mod_player.history.lock);
        history = mod_player.history.changes;
    }
    if (started) step_until(pass, history, mod_player.shared.heard_hint.load() - longest_tick());
    audio_lock();
    // The key may have changed again meanwhile: then once more.
    bool stale = started && key != mod_wanted_settings().key;
    mod_player.render.roles[pass - mod_player.render.passes] = stale     ? PassRole::SPARE
                                                               : started ? PassRole::FOLLOWER
                                                                         : PassRole::NONE;
    audio_unlock();
}

// The worker: sleeps until a take-back leaves a spare, rebuilds every spare
// there is, and sleeps again.
void worker_main() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mod_player.worker.lock);
            mod_player.worker.wake.wait(
                lock, [] { return mod_player.worker.has_work || mod_player.worker.stop.load(); });
            mod_player.worker.has_work = false;
        }
        for (;;) {
            if (mod_player.worker.stop.load()) return;
            audio_lock();
            int index = find_role(PassRole::SPARE);
            if (index >= 0) mod_player.render.roles[index] = PassRole::REBUILDING;
            audio_unlock();
            if (index < 0) break;
            rebuild(&mod_player.render.passes[index]);
        }
    }
}

void wake_worker() {
    {
        std::lock_guard<std::mutex> lock(mod_player.worker.lock);
        mod_player.worker.has_work = true;
    }
    mod_player.worker.wake.notify_one();
}

}  // namespace

void mod_followers_start(int count) {
    if (!mod_player.worker.thread.joinable()) {
        mod_player.worker.stop.store(false);
        mod_player.worker.has_work = false;
        mod_player.worker.thread = std::thread(&worker_main);
    }
    ModPass loaded[MOD_PASSES];
    int wanted = std::min(count + 1, MOD_PASSES);
    for (int i = 1; i < wanted; ++i)
        if (!mod_player.render.passes[i].ctx) load_pass(&loaded[i]);
    // Loaded at the start of the song: right behind the listener only while
    // the song has just begun; later the worker brings them up.
    bool at_start = mod_player.shared.heard_hint.load() <= longest_tick();
    bool spare = false;
    audio_lock();
    for (int i = 1; i < wanted; ++i) {
        if (!loaded[i].ctx) continue;
        mod_player.render.passes[i] = loaded[i];
        mod_player.render.roles[i] = at_start ? PassRole::FOLLOWER : PassRole::SPARE;
        spare = spare || !at_start;
    }
    audio_unlock();
    if (spare) wake_worker();
}

void mod_followers_rekey() {
    // An output without a long queue has no follower until the first key
    // change asks for one.
    if (!mod_player.shared.takes_back.load()) mod_followers_start(1);
    int key = mod_wanted_settings().key;
    bool any = false;
    audio_lock();
    for (int i = 0; i < MOD_PASSES; ++i) {
        if (i == mod_player.render.lead || !mod_player.render.passes[i].ctx) continue;
        PassRole role = mod_player.render.roles[i];
        if ((role == PassRole::FOLLOWER && mod_player.render.passes[i].applied.key != key) ||
            role == PassRole::NONE) {
            mod_player.render.roles[i] = PassRole::SPARE;
            any = true;
        }
    }
    audio_unlock();
    if (any) wake_worker();
}

void mod_followers_stop() {
    if (mod_player.worker.thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mod_player.worker.lock);
            mod_player.worker.stop.store(true);
        }
        mod_player.worker.wake.notify_one();
        mod_player.worker.thread.join();
    }
    for (int i = 1; i < MOD_PASSES; ++i) release_pass(&mod_player.render.passes[i]);
    for (int i = 0; i < MOD_PASSES; ++i) mod_player.render.roles[i] = PassRole::NONE;
}

int mod_followers_ready() {
    audio_lock();
    int ready = 0;
    for (PassRole role : mod_player.render.roles) ready += role == PassRole::FOLLOWER;
    audio_unlock();
    return ready;
}

void mod_followers_keep_up(int64_t heard) {
    for (int i = 0; i < MOD_PASSES; ++i) {
        if (mod_player.render.roles[i] != PassRole::FOLLOWER) continue;
        ModPass* pass = &mod_player.render.passes[i];
        while (pass->next_frame < heard - longest_tick())
            mod_pass_step(pass, mod_settings_at(mod_player.history.changes, pass->ticks));
    }
}

int64_t mod_takeback_rewind(void*, int64_t from) {
    ModPass& lead = mod_player.render.passes[mod_player.render.lead];
    int key = mod_wanted_settings().key;
    bool rekey = lead.applied.key != key;
    int64_t tick_start = lead.next_frame - lead.frames;
    // Inside the tick being handed out (or later): new levels and tempo
    // come with the next tick anyway. A new key needs another pass.
    if (from >= tick_start && !rekey) return mod_player.render.handed_frames;
    from = std::min(from, mod_player.render.handed_frames);

    int best = -1;
    for (int i = 0; i < MOD_PASSES; ++i) {
        if (mod_player.render.roles[i] != PassRole::FOLLOWER) continue;
        const ModPass& p = mod_player.render.passes[i];
        if (p.next_frame > from || p.applied.key != key) continue;
        if (best < 0 || p.next_frame > mod_player.render.passes[best].next_frame) best = i;
    }
    if (best < 0) return -1;

    ModPass* pass = &mod_player.render.passes[best];
    while (pass->next_frame < from)
        mod_pass_step(pass, mod_settings_at(mod_player.history.changes, pass->ticks));
    {
        // What the old lead played from here on is no longer heard.
        std::lock_guard<std::mutex> lock(mod_player.history.lock);
        auto& h = mod_player.history.changes;
        h.erase(std::remove_if(h.begin(), h.end(),
                               [&](const SoundChange& c) { return c.tick >= pass->ticks; }),
                h.end());
        if (h.empty()) h.push_back(SoundChange{0, SoundSettings{}});
    }
    // Without a long queue the old lead is not needed until the next key.
    bool takes_back = mod_player.shared.takes_back.load();
    mod_player.render.roles[mod_player.render.lead] = takes_back ? PassRole::SPARE : PassRole::NONE;
    mod_player.render.roles[best] = PassRole::LEAD;
    mod_player.render.lead = best;
    if (takes_back) wake_worker();
    if (pass->next_frame > from) {
        // from lies inside the pass's last tick: hand out the rest of it.
        mod_player.render.tick_pos = static_cast<int>(from - (pass->next_frame - pass->frames));
        mod_player.render.handed_frames = from;
    } else {
        mod_player.render.tick_pos = pass->frames;  // the next render starts a new tick
        mod_player.render.handed_frames = pass->next_frame;
    }
    mod_note_heard_tick(*pass);
    return mod_player.render.handed_frames;
}
