// The score of one song sung in many ways, through the real detector and
// rules (tests/support/score_run.h): a singer steadily sharp by 0..200
// cents, late by 0..300 ms, under white noise from 12 dB under the voice to
// 6 dB over it; then single cases (the tune exact, breathy, an octave lower,
// a vibrato of a semitone each way, out of tune, silence, noise alone) and
// the speakers' own tune heard by the microphone, plain and as what an echo
// canceller leaves of it. Prints markdown tables for docs/PERFORMANCE.md.
// A plain program, not a timing: the figures are the scores.
//
//   bench_score_sweeps [--quick] [--normal FULL ZERO]
//
// --quick: only the three sweeps' own ranges (0..200 cents, 0..300 ms,
// -6..+3 dB). --normal: the normal level full within FULL cents and
// nothing from ZERO instead of the rules' own, to weigh another.
// bench/score_sweeps_at.sh builds the same tables against the rules of an
// earlier commit.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/score_run.h"
#include "support/voice_fixture.h"

namespace {

const VoiceSong SONG = voice_song();
ScoreLevel normal = SCORE_LEVELS[0];

int score_of(const std::vector<float>& mic, const ScoreLevel& level = normal, float floor_rms = 0) {
    return score_run(mic, SONG, level, floor_rms).score;
}

std::vector<float> sung(const std::function<void(VoiceSinger&)>& change) {
    VoiceSinger singer;
    change(singer);
    return voice_sing(SONG, singer);
}

// One sweep: a row per value, its score and the step from the row before.
void sweep(const char* title, const char* unit, double from, double to, double step,
           const std::function<std::vector<float>(double)>& mic) {
    std::printf("\n%s\n\n| %s | score | step |\n|---|---|---|\n", title, unit);
    int before = -1, worst = 0;
    for (double v = from; v <= to + step / 2; v += step) {
        int s = score_of(mic(v));
        if (before >= 0) worst = std::max(worst, std::abs(s - before));
        if (before >= 0)
            std::printf("| %g | %d | %+d |\n", v, s, s - before);
        else
            std::printf("| %g | %d | |\n", v, s);
        before = s;
    }
    std::printf("\nlargest step %d\n", worst);
}

struct Case {
    const char* name;
    std::function<std::vector<float>()> mic;
};

// The speakers' tune reaching the microphone 6 dB down and 30 ms late, at
// the level a singer of the tables sings, then a further db down.
std::vector<float> speakers(double db, double gain_db = 0) {
    std::vector<float> tune = voice_sing(SONG, voice_instrument(0.1));
    std::vector<float> mic(tune.size(), 0.0f);
    voice_mix(&mic, tune, voice_db(-6 + db + gain_db), 0.030);
    return mic;
}

void cases() {
    const Case list[] = {
        {"the tune exact", [] { return sung([](VoiceSinger&) {}); }},
        {"breathy (breath noise 6 dB under the voice)", [] { return sung([](VoiceSinger& s) { s.breath = 0.5; }); }},
        {"an octave lower", [] { return sung([](VoiceSinger& s) { s.semitones = -12; }); }},
        {"a quarter tone sharp", [] { return sung([](VoiceSinger& s) { s.cents = 50; }); }},
        {"a semitone sharp", [] { return sung([](VoiceSinger& s) { s.semitones = 1; }); }},
        {"a semitone flat", [] { return sung([](VoiceSinger& s) { s.semitones = -1; }); }},
        {"three semitones sharp", [] { return sung([](VoiceSinger& s) { s.semitones = 3; }); }},
        {"125 cents sharp", [] { return sung([](VoiceSinger& s) { s.cents = 125; }); }},
        {"135 cents sharp", [] { return sung([](VoiceSinger& s) { s.cents = 135; }); }},
        {"vibrato of 100 cents each way at 5.5 Hz", [] { return sung([](VoiceSinger& s) { s.vibrato_cents = 100; }); }},
        {"50 ms early", [] { return sung([](VoiceSinger& s) { s.late_s = -0.05; }); }},
        {"220 ms late", [] { return sung([](VoiceSinger& s) { s.late_s = 0.22; }); }},
        {"240 ms late", [] { return sung([](VoiceSinger& s) { s.late_s = 0.24; }); }},
        {"quiet: the voice at -40 dB of full scale", [] { return sung([](VoiceSinger& s) { s.rms = 0.01; }); }},
        {"silence", [] { return std::vector<float>(size_t(SONG.seconds * 48000), 0.0f); }},
        {"white noise alone at the voice's level",
         [] {
             std::vector<float> x(size_t(SONG.seconds * 48000), 0.0f);
             voice_add_noise(&x, 0.1);
             return x;
         }},
        {"white noise alone, 10 dB louder",
         [] {
             std::vector<float> x(size_t(SONG.seconds * 48000), 0.0f);
             voice_add_noise(&x, 0.316);
             return x;
         }},
        {"nobody singing: the speakers' tune 6 dB down, 30 ms late", [] { return speakers(0); }},
        {"the same, 20 dB left by an echo canceller", [] { return speakers(-20); }},
        {"the same, 25 dB left", [] { return speakers(-25); }},
        {"20 dB left, the room 12 dB louder", [] { return speakers(-20, 12); }},
        {"the tune exact, over 20 dB left of the speakers 12 dB louder",
         [] {
             std::vector<float> x = sung([](VoiceSinger&) {});
             voice_mix(&x, speakers(-20, 12), 1, 0);
             return x;
         }},
    };
    // What a canceller would hand the rules: the level of what it leaves.
    const float residue = float(0.1 * voice_db(-6 + 12 - 20));
    const Case floored[] = {
        {"20 dB left, the room 12 dB louder", [] { return speakers(-20, 12); }},
        {"the tune exact, over the same", [] {
             std::vector<float> x = sung([](VoiceSinger&) {});
             voice_mix(&x, speakers(-20, 12), 1, 0);
             return x;
         }},
        {"the tune exact, quiet (-40 dB of full scale), over the same", [] {
             std::vector<float> x = sung([](VoiceSinger& s) { s.rms = 0.01; });
             voice_mix(&x, speakers(-20, 12), 1, 0);
             return x;
         }},
    };
    std::printf("\nCases (levels: normal / easy / hard)\n\n| case | normal | easy | hard |\n|---|---|---|---|\n");
    for (const Case& c : list) {
        std::vector<float> mic = c.mic();
        std::printf("| %s | %d | %d | %d |\n", c.name, score_of(mic), score_of(mic, SCORE_LEVELS[1]),
                    score_of(mic, SCORE_LEVELS[2]));
    }
    if (!score_run_grades()) {
        std::printf("\nThese rules take no floor.\n");
        return;
    }
    std::printf("\nWith the floor an echo canceller would give (the level it leaves, %.1f dB of full scale)\n\n"
                "| case | normal, no floor | normal, the floor |\n|---|---|---|\n",
                20 * std::log10(residue));
    for (const Case& c : floored) {
        std::vector<float> mic = c.mic();
        std::printf("| %s | %d | %d |\n", c.name, score_of(mic), score_of(mic, normal, residue));
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else if (std::strcmp(argv[i], "--normal") == 0 && i + 2 < argc) {
            normal.full_semitones = float(std::atof(argv[++i]) / 100);
            normal.zero_semitones = float(std::atof(argv[++i]) / 100);
        } else {
            std::fprintf(stderr, "usage: bench_score_sweeps [--quick] [--normal FULL ZERO]\n");
            return 2;
        }
    }
    std::printf("Song: %zu notes in %d lines, %.1f s; the voice at -20 dB of full scale.\n", SONG.notes.size(),
                SONG.lines, SONG.seconds);
    std::printf("Normal: full within %.0f cents, nothing from %.0f.\n", normal.full_semitones * 100,
                normal.zero_semitones * 100);
    sweep("Sharp by (every note, steadily)", "cents", 0, quick ? 200 : 300, 10,
          [](double c) { return sung([c](VoiceSinger& s) { s.cents = c; }); });
    sweep("Late by (the whole voice)", "ms", 0, quick ? 300 : 400, 10,
          [](double ms) { return sung([ms](VoiceSinger& s) { s.late_s = ms / 1000; }); });
    std::vector<float> voice = sung([](VoiceSinger&) {});
    sweep("White noise against the voice (over the whole song)", "dB", quick ? -6 : -12, quick ? 3 : 6, 1,
          [&](double db) {
              std::vector<float> x = voice;
              voice_add_noise(&x, 0.1 * voice_db(db));
              return x;
          });
    cases();
    return 0;
}
