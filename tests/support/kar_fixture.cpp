#include "support/kar_fixture.h"

#include "support/smf_fixture.h"

std::string kar_fixture_file(const KarFixture& f) {
    SmfTrack conductor = {smf_meta(0, 0x03, f.title), smf_tempo(0, 500000)};
    SmfTrack words, tune, band;
    uint32_t end = 0;
    for (size_t i = 0; i < f.lines.size(); ++i) {
        uint32_t tick = uint32_t(i) * f.spacing;
        // The slash is the karaoke sign for a new line, so the first line goes without it.
        words.push_back(smf_meta(tick, 0x05, (i ? "/" : "") + f.lines[i]));
        end = tick + f.spacing;
    }
    // The tune: a note a beat under the words.
    tune.push_back(smf_program(0, 0, 73));
    for (uint32_t t = 0; t < end; t += 480) smf_note(tune, t, 400, 0, 64 + int(t / 480 % 8));
    if (f.busy) {
        band.push_back(smf_program(0, 1, 33));
        band.push_back(smf_program(0, 2, 48));
        band.push_back(smf_program(0, 4, 0));
        for (uint32_t t = 0, i = 0; t < end; t += 240, ++i) {
            smf_note(band, t, 200, 1, 28 + int(i % 24), 100);
            // Root and spacing both change: i = 1 gives 49, 52, 55 and i = 2 gives 50, 54, 58.
            for (int k = 0; k < 3; ++k)
                smf_note(band, t, 220, 4, 48 + int(i % 12) + k * int(2 + i % 5), 80);
            smf_note(band, t, 230, 2, 55 + int(i % 17), 70);
            smf_note(band, t, 30, 9, 35 + int(i % 22), 90);
            smf_note(band, t, 30, 9, 42, 70);
        }
    }
    return smf_file({conductor, words, tune, band});
}

std::vector<std::string> kar_fixture_lines(size_t count, size_t length) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < count; ++i) {
        std::string line = std::to_string(i + 1) + " ";
        while (line.size() < length) line += "la ";
        line.resize(length);
        // A cut can fall after a space: "1 la " at length 5 becomes "1 laa".
        if (line.back() == ' ') line.back() = 'a';
        lines.push_back(line);
    }
    return lines;
}

std::vector<KarFixtureNote> kar_fixture_phrase(const std::string& words, uint32_t last,
                                               uint32_t rest) {
    std::vector<KarFixtureNote> notes;
    std::string syllable;
    auto add = [&](const std::string& text) {
        if (text.empty()) return;
        KarFixtureNote note;
        note.verses = {text};
        note.starts_phrase = notes.empty();
        notes.push_back(note);
    };
    for (char c : words) {
        if (c == '-') {
            add(syllable);
            syllable.clear();
            continue;
        }
        syllable += c;
        if (c == ' ') {
            add(syllable);
            syllable.clear();
        }
    }
    add(syllable);
    // The next phrase is a word of its own.
    if (notes.back().verses[0].back() != ' ') notes.back().verses[0] += ' ';
    notes.back().length = last;
    notes.back().rest = rest;
    return notes;
}

std::vector<KarFixtureNote> kar_fixture_stacked(
    const std::vector<std::vector<KarFixtureNote>>& verses) {
    std::vector<KarFixtureNote> notes = verses[0];
    for (size_t v = 1; v < verses.size(); ++v)
        for (size_t i = 0; i < notes.size() && i < verses[v].size(); ++i)
            notes[i].verses.push_back(verses[v][i].verses[0]);
    return notes;
}

std::string kar_sung_file(const std::string& title, const std::vector<KarFixtureNote>& notes,
                          bool line_marks) {
    SmfTrack conductor = {smf_meta(0, 0x03, title), smf_tempo(0, 500000)};
    SmfTrack words = {smf_meta(0, 0x03, "Words")};
    SmfTrack tune = {smf_program(0, 0, 73)}, bass = {smf_program(0, 1, 33)};
    uint32_t tick = 0;
    for (size_t i = 0; i < notes.size(); ++i) {
        const KarFixtureNote& note = notes[i];
        for (const std::string& syllable : note.verses)
            words.push_back(smf_meta(
                tick, 0x05, (line_marks && note.starts_phrase && i ? "/" : "") + syllable));
        smf_note(tune, tick, note.length - 30, 0, 64 + int(i % 7), 110);
        tick += note.length + note.rest;
    }
    for (uint32_t bar = 0; bar < tick; bar += 1920) smf_note(bass, bar, 1800, 1, 40, 90);
    return smf_file({conductor, words, tune, bass});
}

std::string kar_fixture_on_tune(const std::string& midi_file, const std::vector<uint32_t>& ticks,
                                const std::vector<std::string>& verses) {
    SmfTrack words = {smf_meta(0, 0x03, "Words")};
    for (uint32_t tick : ticks)
        for (const std::string& syllable : verses) words.push_back(smf_meta(tick, 0x05, syllable));
    return smf_with_track(midi_file, words);
}
