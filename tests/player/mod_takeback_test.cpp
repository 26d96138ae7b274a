// Taking back queued audio: an output with a long buffer replays what it
// has not played yet when the levels change, and what is heard is then
// sample for sample the song as it would have sounded had the change come
// on the tick the output went back to.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "player/mod_player.h"
#include "player/mod_render.h"
#include "player/mod_takeback.h"
#include "platform/audio.h"
#include "support/mod_fixtures.h"
#include "support/test_machine.h"

namespace {

constexpr uint16_t RATE = 22050;
constexpr int16_t MONO_DEVICE = 7;
constexpr int16_t STEREO_DEVICE = 4;

struct Change {
    int pull_before;  // frames pulled before the change
    uint16_t levels[4];
};

class ModTakeBackTest : public PlayerTest {
protected:

    static void play(const std::string& name, int16_t device = MONO_DEVICE) {
        uint16_t status = 0xFFFF;
        mod_play(name.c_str(), 0, 1, RATE, device, &status);
        ASSERT_EQ(status, MOD_OK);
    }

    // Followers are rebuilt by a worker; the test waits for one, as a
    // listener's next click would come a moment later.
    static void wait_for_a_follower() {
        for (int i = 0; i < 500 && mod_followers_ready() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GT(mod_followers_ready(), 0) << "no follower rebuilt within 5 s";
    }

    // Plays the changes on an output that takes back, queue frames behind:
    // the audio as heard (what was pulled, cut where each take-back went
    // back), and where each went back to.
    static std::vector<int16_t> heard_with_take_back(const std::string& song, int queue,
                                                     const std::vector<Change>& changes, int tail,
                                                     std::vector<int64_t>* backs, int16_t device) {
        headless_set_takes_back(true);
        headless_set_audio_queue(queue);
        play(song, device);
        int channels = headless_audio_channels();
        std::vector<int16_t> heard;
        int64_t was_heard = 0;
        for (const Change& c : changes) {
            std::vector<int16_t> piece = pull_frames(c.pull_before, 441);
            heard.insert(heard.end(), piece.begin(), piece.end());
            int64_t pulled = static_cast<int64_t>(heard.size()) / channels;
            wait_for_a_follower();
            mod_set_volumes(c.levels[0], c.levels[1], c.levels[2], c.levels[3]);
            int64_t back = headless_last_take_back();
            backs->push_back(back);
            was_heard = std::max<int64_t>(was_heard, pulled - queue);
            EXPECT_GE(back, was_heard) << "never back before what was heard";
            EXPECT_LT(back, was_heard + fixture_frames_per_tick(RATE, 32))
                << "back to the first tick boundary after what was heard";
            heard.resize(static_cast<size_t>(back) * channels);
        }
        std::vector<int16_t> piece = pull_frames(tail, 441);
        heard.insert(heard.end(), piece.begin(), piece.end());
        mod_stop();
        headless_set_takes_back(false);
        headless_set_audio_queue(0);
        return heard;
    }

    // The same song on an output that never takes back, each change made
    // exactly at the frame its take-back went to. A take-back to a frame
    // before an earlier one's means that earlier change was never heard.
    static std::vector<int16_t> rendered_straight(const std::string& song,
                                                  const std::vector<Change>& changes,
                                                  const std::vector<int64_t>& backs, size_t total,
                                                  int16_t device) {
        std::vector<std::pair<int64_t, const Change*>> heard_changes;
        for (size_t i = 0; i < changes.size(); ++i) {
            while (!heard_changes.empty() && heard_changes.back().first >= backs[i])
                heard_changes.pop_back();
            heard_changes.emplace_back(backs[i], &changes[i]);
        }
        play(song, device);
        int channels = headless_audio_channels();
        std::vector<int16_t> out;
        for (const auto& [frame, c] : heard_changes) {
            int frames = static_cast<int>(frame - static_cast<int64_t>(out.size()) / channels);
            std::vector<int16_t> piece = pull_frames(frames, 441);
            out.insert(out.end(), piece.begin(), piece.end());
            mod_set_volumes(c->levels[0], c->levels[1], c->levels[2], c->levels[3]);
        }
        std::vector<int16_t> piece =
            pull_frames(static_cast<int>((total - out.size()) / channels), 441);
        out.insert(out.end(), piece.begin(), piece.end());
        mod_stop();
        return out;
    }

    static void check_against_straight_render(const std::string& song, int queue,
                                              const std::vector<Change>& changes,
                                              int16_t device = MONO_DEVICE) {
        std::vector<int64_t> backs;
        std::vector<int16_t> heard =
            heard_with_take_back(song, queue, changes, RATE, &backs, device);
        ASSERT_EQ(backs.size(), changes.size());
        for (int64_t b : backs) ASSERT_GE(b, 0);
        std::vector<int16_t> straight = rendered_straight(song, changes, backs, heard.size(), device);
        ASSERT_FALSE(audio_silent(straight));
        ASSERT_EQ(heard.size(), straight.size());
        size_t first_diff = 0;
        while (first_diff < heard.size() && heard[first_diff] == straight[first_diff]) ++first_diff;
        std::string where;
        for (int64_t b : backs) where += " " + std::to_string(b);
        EXPECT_EQ(first_diff, heard.size())
            << "heard differs from the straight render from sample " << first_diff
            << "; the take-backs went back to frames" << where;
    }
};

std::string demo_song(const char* name) {
    std::string path = build_path(std::string("demo/") + name);
    EXPECT_TRUE(file_exists(path)) << path;
    return path;
}

TEST_F(ModTakeBackTest, AMuteReplaysTheQueuedAudioFromJustAfterWhatWasHeard) {
    // Half a second queued, as a long buffer would hold.
    check_against_straight_render(demo_song("tigers.mod"), RATE / 2,
                                  {{RATE * 2, {0, 255, 255, 255}}});
}

TEST_F(ModTakeBackTest, ManyChangesInARowIncludingRebuiltFollowers) {
    // More changes than there are followers: the old leads are rebuilt from
    // the start with the level history and must play exactly as before.
    std::vector<Change> changes = {
        {RATE, {0, 255, 255, 255}},       {RATE / 3, {0, 0, 255, 255}},
        {RATE / 2, {255, 0, 127, 255}},   {RATE / 4, {51, 255, 255, 0}},
        {RATE, {255, 255, 255, 255}},     {RATE / 5, {0, 102, 204, 153}},
    };
    check_against_straight_render(demo_song("jasmine.mod"), RATE / 3, changes);
}

TEST_F(ModTakeBackTest, StereoAndAChangeRightAtTheStart) {
    check_against_straight_render(demo_song("twinkle.mod"), RATE / 4,
                                  {{RATE / 8, {255, 0, 255, 255}}, {RATE, {255, 255, 0, 255}}},
                                  STEREO_DEVICE);
}

TEST_F(ModTakeBackTest, ChangesAroundTheEndOfASongThatRunsOff) {
    // One pattern at speed 1: the module runs off its end after 64 ticks
    // (about 1.3 s); changes before and after that point.
    ASSERT_TRUE(mod_write_file("short.mod", fixture_four_tones(1)));
    check_against_straight_render("short.mod", RATE / 2,
                                  {{RATE, {0, 255, 255, 255}}, {RATE, {255, 0, 255, 255}}});
}

TEST_F(ModTakeBackTest, NothingToTakeBackWhenNothingIsQueued) {
    headless_set_takes_back(true);
    play(demo_song("tigers.mod"));
    pull_frames(RATE);
    mod_set_volumes(0, 255, 255, 255);
    EXPECT_EQ(headless_last_take_back(), RATE)
        << "all of it was heard: nothing is replayed, the change waits for the next tick";
}

TEST_F(ModTakeBackTest, StopWhileASpareIsRebuilt) {
    headless_set_takes_back(true);
    headless_set_audio_queue(RATE / 2);
    play(demo_song("auld.mod"));
    pull_frames(RATE * 20);
    mod_set_volumes(0, 255, 255, 255);
    EXPECT_GE(headless_last_take_back(), 0);
    mod_stop();  // the worker is fast-forwarding 20 s: it stops and is joined
    EXPECT_FALSE(audio_is_open());
    play(demo_song("auld.mod"));
    EXPECT_FALSE(audio_silent(pull_frames(RATE)));
}

}  // namespace
