// Long runs on the headless machine: every demo song started and stopped
// many times, with the mixer worked between starts. Nothing may grow: the
// far heap is back at its figure after each stop, and the process does not
// gain memory from one round to the next. (The sanitizer build adds the leak
// check at exit.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "player/mod_player.h"
#include "app/play_loop.h"
#include "console/pointer.h"
#include "app/playback.h"
#include "app/tick_clock.h"
#include "catalog/catalogue.h"
#include "catalog/song_list.h"
#include "config/output_config.h"
#include "console/glyphs.h"
#include "lyrics/lyric_files.h"
#include "platform/farheap.h"
#include "screen/main_screen.h"
#include "storage/storage_blocks.h"
#include "support/test_machine.h"

namespace fs = std::filesystem;

namespace {

long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

class SoakTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        for (const auto& entry : fs::directory_iterator(build_path("demo")))
            fs::copy_file(entry.path(), fs::path(dir()) / entry.path().filename(),
                          fs::copy_options::overwrite_existing);
        headless_set_tick_limit(UINT32_MAX);
        // The start-up sequence up to the play loop.
        cfg_load_or_ask();
        fstore_init();
        ASSERT_EQ(con_open(1), 0);
        mod_init();
        mod_set_volumes(255, 255, 255, 255);
        tick_install();
        cat_load();
        ASSERT_GT(catalogue.entry_count, 0);
        scr_draw_main();
        cat_draw_list();
        cat_highlight_selected();
        ASSERT_EQ(ptr_reset(), 0);
    }

    void TearDown() override {
        app_shutdown();
        MachineTest::TearDown();
    }

    // One entry per distinct module of the catalogue.
    static std::vector<int16_t> distinct_songs() {
        std::vector<int16_t> entries;
        std::set<std::string> seen;
        for (int16_t i = 0; i < catalogue.entry_count; ++i)
            if (seen.insert(catalogue.file_names[i]).second) entries.push_back(i);
        return entries;
    }
};

TEST_F(SoakTest, EveryDemoSongStartsAndStopsAThousandTimesWithoutGrowth) {
    const std::vector<int16_t> songs = distinct_songs();
    ASSERT_GE(songs.size(), 4u);
    const uint32_t heap_at_rest = farheap_free_bytes();
    const int rate = output_config.playback_rate;
    long rss_after_warm_up = 0;
    constexpr int ROUNDS = 1000;
    for (int round = 0; round < ROUNDS; ++round) {
        for (int16_t entry : songs) {
            song_list_view.selected_entry = entry;
            play_start();
            ASSERT_EQ(app_state.playing, 1);
            headless_pull_audio(rate / 50);
            play_toggle_channel(round % 4);
            play_volume_step(round % 3 == 0 ? VOLUME_SOFTER : VOLUME_LOUDER);
            headless_pull_audio(rate / 50);
            play_stop();
            ASSERT_EQ(app_state.playing, 0);
            ASSERT_EQ(farheap_free_bytes(), heap_at_rest)
                << "round " << round << ", song " << catalogue.file_names[entry];
        }
        if (round == 50) rss_after_warm_up = resident_kib();
    }
    const long rss_at_end = resident_kib();
    RecordProperty("rss_kib_after_warm_up", std::to_string(rss_after_warm_up));
    RecordProperty("rss_kib_at_end", std::to_string(rss_at_end));
#ifndef __SANITIZE_ADDRESS__
    // AddressSanitizer holds freed memory in quarantine, so resident memory
    // says nothing there; its leak check at exit stands in for this one.
    EXPECT_LT(rss_at_end - rss_after_warm_up, 4096)
        << "resident memory grew from " << rss_after_warm_up << " KiB to " << rss_at_end << " KiB";
#endif
    EXPECT_EQ(pit_get_vector(), &tick_interrupt) << "the player gave the timer back";
}

}  // namespace
