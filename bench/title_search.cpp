// What the play screen's search costs over a large folder: the titles
// folded when a search first opens, the filter on each keystroke (Latin
// text, Chinese characters, pinyin initials, no match), and a whole
// keystroke with the list and the line drawn again. Titles mix Latin and
// GB2312, as a folder cantovo-kar filled would.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "catalog/catalogue.h"
#include "catalog/song_list.h"
#include "catalog/song_search.h"
#include "catalog/title_filter.h"
#include "console/console.h"
#include "console/glyphs.h"
#include "platform/farheap.h"
#include "platform/headless/headless.h"
#include "screen/main_screen.h"
#include "storage/storage_blocks.h"
#include "support/program_state.h"

namespace {

// Chinese titles from a few common words (GB2312), Latin ones from others.
const char* const CHINESE_WORDS[] = {"\xC1\xBD\xD6\xBB", "\xC0\xCF\xBB\xA2", "\xD4\xC2\xC1\xC1",
                                     "\xB4\xBA\xCC\xEC", "\xB9\xCA\xCF\xE7", "\xD0\xA1\xBA\xD3",
                                     "\xC5\xF3\xD3\xD1", "\xB0\xAE\xC7\xE9"};
const char* const LATIN_WORDS[] = {"love",    "night", "river", "Home",
                                   "dancing", "blue",  "Moon",  "Jos\x82"};

std::vector<std::string> make_titles(int count) {
    std::vector<std::string> titles;
    for (int i = 0; i < count; ++i) {
        std::string t;
        if (i % 3 == 0) {
            for (int w = 0; w < 3; ++w) t += CHINESE_WORDS[(i / 3 + w) % 8];
            t += " " + std::to_string(i);
        } else {
            for (int w = 0; w < 3; ++w) t += std::string(LATIN_WORDS[(i + w * 3) % 8]) + " ";
            t += std::to_string(i);
        }
        titles.push_back(t);
    }
    return titles;
}

std::vector<const char*> pointers(const std::vector<std::string>& titles) {
    std::vector<const char*> out;
    for (const std::string& t : titles) out.push_back(t.c_str());
    return out;
}

void BM_IndexTitles(benchmark::State& state) {
    std::vector<std::string> titles = make_titles(static_cast<int>(state.range(0)));
    std::vector<const char*> p = pointers(titles);
    TitleIndex index;
    for (auto _ : state) {
        cat_index_titles(&index, p.data(), static_cast<int16_t>(p.size()));
        benchmark::DoNotOptimize(index.folded.data());
    }
}

// One keystroke's filter: the query as it stands after the key.
const char* const QUERIES[] = {"l",   "lo", "love", "love ho", "lzlh", "\xE8\x80\x81\xE8\x99\x8E",
                               "qqqq"};

void BM_FindTitles(benchmark::State& state) {
    std::vector<std::string> titles = make_titles(static_cast<int>(state.range(0)));
    std::vector<const char*> p = pointers(titles);
    TitleIndex index;
    cat_index_titles(&index, p.data(), static_cast<int16_t>(p.size()));
    const char* query = QUERIES[state.range(1)];
    std::vector<int16_t> found;
    for (auto _ : state) {
        cat_find_titles(index, query, &found);
        benchmark::DoNotOptimize(found.data());
    }
    state.SetLabel(std::string("\"") + query + "\": " + std::to_string(found.size()) + " found");
}

// A whole keystroke on the headless console: the filter, the ten rows, the
// thumb and the line drawn; a letter typed, then taken back.
void BM_Keystroke(benchmark::State& state) {
    std::string text;
    std::vector<std::string> titles = make_titles(static_cast<int>(state.range(0)));
    for (size_t i = 0; i < titles.size(); ++i)
        text += "s" + std::to_string(i) + ".mod " + titles[i] + "\r\n";
    fresh_console_with_catalogue(text, "title_search");
    cat_load();
    scr_draw_main();
    cat_draw_list();
    cat_highlight_selected();
    cat_search_open();
    cat_search_type(U'l');
    bool typed = false;
    for (auto _ : state) {
        if (typed)
            cat_search_erase();
        else
            cat_search_type(U'o');
        typed = !typed;
    }
    cat_search_cancel();
}

}  // namespace

BENCHMARK(BM_IndexTitles)->Arg(1000)->Arg(3000)->Arg(16350)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindTitles)
    ->ArgsProduct({{3000}, {0, 1, 2, 3, 4, 5, 6}})
    ->Args({16350, 2})
    ->Args({16350, 4})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Keystroke)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
