// The song's own clock, from the tick clock and the player's offset.
#include "app/song_clock.h"

#include "app/tick_clock.h"
#include "lyrics/lyric_time.h"
#include "player/mod_player.h"

uint32_t song_clock_ticks() {
    return tick_count.load() + static_cast<uint32_t>(mod_song_tick_offset());
}

uint32_t song_clock_lyric_time() { return lyr_time_of_ticks(song_clock_ticks()); }

uint32_t song_clock_ticks_until(uint32_t stamp, int tempo_percent) {
    uint32_t due = lyr_due_tick(stamp);
    uint32_t now = song_clock_ticks();
    if (due <= now || tempo_percent <= 0) return 1;
    // The song's clock gains tempo/100 of a tick per tick; rounding down
    // wakes at or before the due tick, and the wait is taken again from there.
    uint64_t ticks = static_cast<uint64_t>(due - now) * 100u / static_cast<uint64_t>(tempo_percent);
    return ticks < 1 ? 1 : static_cast<uint32_t>(ticks);
}
