// The notes the player plays: when a module note starts and whether a
// channel sounds (one rule for the player's feed, its scan of a module and
// the tools that time lyrics from the notes), and the feed itself: while
// someone listens, the lead pass notes every note it starts, with where it
// lies in the song's own time.
#pragma once
#include <xmp.h>

#include <cstdint>

// A sounding note moved by key semitones; a note pushed past the ends of
// Protracker's range plays at the end it passed, as Protracker's own period
// limits would have it.
uint8_t mod_moved_note(uint8_t note, int key);
// The module tick of its row on which the event's note starts, or -1 for no
// note (a note that slides from the one before starts nothing).
int mod_note_start_tick(const xmp_event& e);
// Whether the channel makes sound on this tick: a sample, a volume, and a
// position still inside the sample (or a loop).
bool mod_channel_sounding(const xmp_module* module, const xmp_channel_info& ci);

struct ModPass;

// A note as the player started it.
struct ModNoteOn {
    int64_t song_frame = 0;  // its first frame in the song's own time (frames at 100%)
    uint8_t channel = 0;     // 0..3, the module's own order
    uint8_t note = 0;        // libxmp's number of the note played, the key included
    uint8_t sample = 0;      // 0-based sample number
    uint32_t period = 0;     // libxmp's period on its first tick (Amiga period x 4096)
};

// Starts and stops the feed (main line). While it is off the lead notes
// nothing, so a player nobody listens to pays nothing for it.
void mod_feed_start();
void mod_feed_stop();
// A song starts: the notes of the last one go (main line, before the stream
// opens).
void mod_feed_clear();
// Moves the notes fed since the last take into out, oldest first, at most
// max; returns how many. After a take-back the lead plays part of the song
// again: its notes come again, in the key it plays in now.
int mod_feed_take(ModNoteOn* out, int max);
// Render side, after each tick of the lead (render lock held).
void mod_feed_lead_tick(const ModPass& lead);
