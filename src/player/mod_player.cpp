// The MOD player over libxmp: loading and checking a 4-channel module,
// starting it on the audio stream with the timer taken over, levels, stop.
#include "player/mod_player.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/audio.h"
#include "platform/farheap.h"
#include "player/mod_notes.h"
#include "player/mod_render.h"
#include "player/mod_takeback.h"

namespace {

constexpr long MOD_SIGNATURE_OFFSET = 1080;
constexpr long MOD_HEADER_BYTES = 1084;

bool rate_note_given = false;

// The player's own timer handler while a module plays: the audio stream
// does the timing then, so a stray timer interrupt has nothing to do.
void mod_timer_interrupt() {}

uint16_t clamped_rate(uint16_t rate) {
    uint16_t used = rate < MOD_RATE_MIN ? MOD_RATE_MIN : rate > MOD_RATE_MAX ? MOD_RATE_MAX : rate;
    if (used != rate && !rate_note_given) {
        std::fprintf(stderr, "Cantovo: playback rate %u Hz is outside 5000..44000 Hz; playing at %u Hz.\n",
                     rate, used);
        rate_note_given = true;
    }
    return used;
}

// Only 4-channel Protracker-family modules are played; libxmp would read
// other formats too, but the four indicators stand for exactly four channels.
bool four_channel_signature(const unsigned char* image) {
    static const char* const SIGNATURES[] = {"M.K.", "M!K!", "FLT4", "4CHN"};
    for (const char* s : SIGNATURES)
        if (std::memcmp(image + MOD_SIGNATURE_OFFSET, s, 4) == 0) return true;
    return false;
}

// Reads the whole file. Returns MOD_OK with the image, or the status to give.
uint16_t read_image(const char* name, unsigned char** image, long* size) {
    struct stat st;
    if (stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return MOD_LOAD_FAILED;
    FILE* f = std::fopen(name, "rb");
    if (!f) return MOD_LOAD_FAILED;
    uint16_t status = MOD_OK;
    long length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
    if (length < MOD_HEADER_BYTES || std::fseek(f, 0, SEEK_SET) != 0) {
        status = MOD_LOAD_FAILED;
    } else {
        *image = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(length)));
        if (!*image)
            status = MOD_NO_MEMORY;
        else if (std::fread(*image, 1, static_cast<size_t>(length), f) != static_cast<size_t>(length))
            status = MOD_LOAD_FAILED;
    }
    std::fclose(f);
    if (status != MOD_OK) {
        std::free(*image);
        *image = nullptr;
    }
    *size = length;
    return status;
}

// The file read, checked and loaded into ctx, its size claimed from the far
// heap: MOD_OK with the image (the caller's to free), its size and the
// module, or the status to give with nothing held.
uint16_t load_checked(xmp_context ctx, const char* name, unsigned char** image, long* size,
                      xmp_module** module) {
    uint16_t status = read_image(name, image, size);
    if (status != MOD_OK) return status;
    if (!four_channel_signature(*image)) status = MOD_LOAD_FAILED;
    // The module lives in the machine's conventional memory.
    else if (!farheap_claim(static_cast<uint32_t>(*size))) status = MOD_NO_MEMORY;
    if (status != MOD_OK) {
        std::free(*image);
        return status;
    }
    int rc = xmp_load_module_from_memory(ctx, *image, *size);
    int err = xmp_syserrno();
    xmp_module_info info{};
    if (rc == 0) xmp_get_module_info(ctx, &info);
    if (rc == 0 && info.mod && info.mod->chn == 4) {
        *module = info.mod;
        return MOD_OK;
    }
    if (rc == 0) xmp_release_module(ctx);
    std::free(*image);
    farheap_unclaim(static_cast<uint32_t>(*size));
    return rc == -XMP_ERROR_SYSTEM && err == ENOMEM ? MOD_NO_MEMORY : MOD_LOAD_FAILED;
}

uint16_t load_module(const char* name, int16_t skip_volume_slide) {
    unsigned char* image = nullptr;
    long size = 0;
    xmp_module* module = nullptr;
    uint16_t status = load_checked(mod_player.loaded.ctx, name, &image, &size, &module);
    if (status != MOD_OK) return status;
    // Kept until the stream is open: an output that takes audio back plays
    // the module in more contexts than this one.
    mod_player.loaded.image.assign(image, image + size);
    std::free(image);
    mod_player.loaded.module = module;
    mod_player.loaded.claimed_bytes = static_cast<uint32_t>(size);
    mod_player.loaded.skip_volume_slide = skip_volume_slide;
    mod_prepare_module(module, skip_volume_slide);
    mod_keep_file_notes(module);
    return MOD_OK;
}

void unload_module() {
    mod_player.loaded.image.clear();
    mod_player.loaded.image.shrink_to_fit();
    mod_player.loaded.notes.clear();
    mod_player.loaded.notes.shrink_to_fit();
    xmp_release_module(mod_player.loaded.ctx);
    mod_player.loaded.module = nullptr;
    farheap_unclaim(mod_player.loaded.claimed_bytes);
    mod_player.loaded.claimed_bytes = 0;
}

}  // namespace

namespace {

// Effect A is dropped from the events before the start; the slides that
// ride on 5xy and 6xy have effect codes of their own and stay.
void remove_volume_slides(xmp_module* module) {
    for (int t = 0; t < module->trk; ++t) {
        xmp_track* track = module->xxt[t];
        if (!track) continue;
        for (int r = 0; r < track->rows; ++r) {
            xmp_event& e = track->event[r];
            if (e.fxt == MOD_FX_VOLSLIDE) e.fxt = e.fxp = 0;
            if (e.f2t == MOD_FX_VOLSLIDE) e.f2t = e.f2p = 0;
        }
    }
}

// libxmp keeps the length and loop of a sample whose data the file cuts
// off (it plays it as silence), but its invert loop (effect EFx) writes into
// that loop, far outside any data. Such a sample gets no length and no
// loop, and every loop stays inside its sample.
void keep_samples_in_bounds(xmp_module* module) {
    constexpr int LOOPS = XMP_SAMPLE_LOOP | XMP_SAMPLE_LOOP_BIDIR | XMP_SAMPLE_LOOP_REVERSE |
                          XMP_SAMPLE_LOOP_FULL | XMP_SAMPLE_SLOOP | XMP_SAMPLE_SLOOP_BIDIR;
    for (int i = 0; i < module->smp; ++i) {
        xmp_sample& s = module->xxs[i];
        if (!s.data) s.len = 0;
        s.len = std::max(s.len, 0);
        s.lpe = std::clamp(s.lpe, 0, s.len);
        s.lps = std::clamp(s.lps, 0, s.lpe);
        if (s.lpe == s.lps) s.flg &= ~LOOPS;
    }
}

}  // namespace

namespace {

// Visits every event of the module's tracks, in one fixed order.
template <typename Visit>
void for_each_event(const xmp_module* module, Visit visit) {
    for (int t = 0; t < module->trk; ++t) {
        xmp_track* track = module->xxt[t];
        if (!track) continue;
        for (int r = 0; r < track->rows; ++r) visit(track->event[r]);
    }
}

}  // namespace

void mod_keep_file_notes(const xmp_module* module) {
    mod_player.loaded.notes.clear();
    for_each_event(module, [](const xmp_event& e) { mod_player.loaded.notes.push_back(e.note); });
}

void mod_pass_set_key(ModPass* pass, int key) {
    pass->applied.key = static_cast<int8_t>(key);
    if (!pass->module) return;
    size_t i = 0;
    // Every event the file gave, tone portamento targets too: they are
    // notes of the same column.
    for_each_event(pass->module, [&](xmp_event& e) {
        if (i < mod_player.loaded.notes.size())
            e.note = mod_moved_note(mod_player.loaded.notes[i], key);
        ++i;
    });
}

void mod_prepare_module(xmp_module* module, int16_t skip_volume_slide) {
    keep_samples_in_bounds(module);
    if (skip_volume_slide == 1) remove_volume_slides(module);
}

void mod_init() {
    if (!mod_player.loaded.ctx) mod_player.loaded.ctx = xmp_create_context();
}

namespace {

// Only the main line changes the settings; the audio side reads them.
void change_settings(SoundSettings settings) {
    mod_player.shared.wanted.store(mod_pack_settings(settings), std::memory_order_release);
}

}  // namespace

void mod_set_volumes(uint16_t ch4, uint16_t ch3, uint16_t ch2, uint16_t ch1) {
    SoundSettings s = mod_wanted_settings();
    s.levels = (ch1 & 0xFFu) | (ch2 & 0xFFu) << 8 | (ch3 & 0xFFu) << 16 | (ch4 & 0xFFu) << 24;
    change_settings(s);
    // What the output has queued was rendered with the old levels.
    if (mod_player.loaded.playing) audio_take_back();
}

void mod_set_key(int key) {
    SoundSettings s = mod_wanted_settings();
    int clamped = std::clamp(key, MOD_KEY_MIN, MOD_KEY_MAX);
    if (clamped == s.key) return;
    s.key = static_cast<int8_t>(clamped);
    change_settings(s);
    if (!mod_player.loaded.playing) return;
    mod_followers_rekey();
    audio_take_back();
}

void mod_set_tempo(int percent) {
    SoundSettings s = mod_wanted_settings();
    int clamped = std::clamp(percent, MOD_TEMPO_MIN, MOD_TEMPO_MAX);
    if (clamped == s.tempo) return;
    s.tempo = static_cast<uint8_t>(clamped);
    change_settings(s);
    if (mod_player.loaded.playing) audio_take_back();
}

uint16_t mod_check(const char* name) {
    xmp_context ctx = xmp_create_context();
    if (!ctx) return MOD_NO_MEMORY;
    unsigned char* image = nullptr;
    long size = 0;
    xmp_module* module = nullptr;
    uint16_t status = load_checked(ctx, name, &image, &size, &module);
    if (status == MOD_OK) {
        xmp_release_module(ctx);
        std::free(image);
        farheap_unclaim(static_cast<uint32_t>(size));
    }
    xmp_free_context(ctx);
    return status;
}

void mod_play(const char* name, int16_t end_mode, int16_t skip_volume_slide, uint16_t rate,
              int16_t device, uint16_t* status) {
    if (mod_player.loaded.playing) {
        *status = MOD_BUSY;
        return;
    }
    mod_init();
    if (!mod_player.loaded.ctx) {
        *status = MOD_NO_MEMORY;
        return;
    }
    uint16_t loaded = load_module(name, skip_volume_slide);
    if (loaded != MOD_OK) {
        *status = loaded;
        return;
    }

    // Codes 4 (two converters) and 10 (Stereo-on-1) were the stereo devices.
    mod_player.loaded.channels = device == 4 || device == 10 ? 2 : 1;
    mod_player.loaded.rate = clamped_rate(rate);
    mod_player.loaded.end_mode = end_mode;
    if (mod_start_context(mod_player.loaded.ctx) != 0) {
        unload_module();
        *status = MOD_NO_MEMORY;
        return;
    }
    // A start plays every channel at the master level until the next levels;
    // key and tempo hold from song to song.
    SoundSettings start = mod_wanted_settings();
    start.levels = MOD_LEVELS_FULL;
    change_settings(start);
    mod_render_reset();
    mod_player.stopped_song_s = 0;
    mod_pass_set_key(&mod_player.render.passes[0], start.key);

    mod_player.loaded.found_vector = pit_get_vector();
    pit_set_vector(&mod_timer_interrupt);
    mod_player.loaded.playing = true;
    AudioSource source;
    source.render = &mod_render;
    source.clock = &mod_render_clock;
    source.rewind = &mod_takeback_rewind;
    if (audio_open(mod_player.loaded.rate, mod_player.loaded.channels, source) != 0) {
        // Our arguments are ones every output takes; should it refuse all
        // the same, nothing was started.
        mod_stop();
        *status = MOD_LOAD_FAILED;
        return;
    }
    // The module's image stays while it plays: a follower is loaded from it.
    mod_player.shared.takes_back.store(audio_takes_back());
    if (mod_player.shared.takes_back.load()) mod_followers_start(MOD_PASSES - 1);
    *status = MOD_OK;
}

void mod_stop() {
    if (!mod_player.loaded.playing) return;
    // The vector goes back while the stream still feeds it and the system
    // timer keeps quiet, so no tick is lost or counted twice; once the
    // stream is closed the audio thread touches nothing.
    pit_set_vector(mod_player.loaded.found_vector);
    mod_player.stopped_song_s = mod_song_seconds_heard();
    audio_close();
    mod_followers_stop();
    xmp_end_player(mod_player.loaded.ctx);
    unload_module();
    mod_player.loaded.playing = false;
}
