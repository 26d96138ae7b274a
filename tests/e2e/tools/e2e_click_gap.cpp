// Clicks written for a sound loop, and found again in a recording of the
// sink: each click played comes back once through the program under test
// (a microphone made of the sink's own monitor), and the time from the
// click to its copy is the whole path from microphone to speaker.
//
//   e2e_click_gap write FILE CLICKS EVERY_MS   raw s16le mono 48 kHz, clicks at half scale
//   e2e_click_gap find FILE [EVERY_MS]         one line per click, then the summary
//
// A click is a 2 ms Hann-windowed burst of 2.4 kHz, found by correlation
// with its own shape, so music or a voice under it does not move it. Its
// copy is the strongest match between 2 ms (the click itself) and half the interval after it
// (at most 500 ms). "find" exits 1 when it finds no click with a copy.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int RATE = 48000;
constexpr int CLICK_SAMPLES = 96;
constexpr double CLICK_HZ = 2400;
constexpr double CLICK_AMPLITUDE = 0.5;
// A match this close to the click played counts as one (its copy comes
// back about 6 dB down).
constexpr double PRIMARY_SHARE = 0.75;

std::vector<double> click_shape() {
    std::vector<double> c(CLICK_SAMPLES);
    for (int i = 0; i < CLICK_SAMPLES; ++i) {
        double w = 0.5 - 0.5 * std::cos(2 * M_PI * (i + 0.5) / CLICK_SAMPLES);
        c[static_cast<size_t>(i)] = w * std::sin(2 * M_PI * CLICK_HZ * i / RATE);
    }
    return c;
}

int write_clicks(const char* path, int clicks, int every_ms) {
    std::vector<double> c = click_shape();
    size_t every = static_cast<size_t>(every_ms) * RATE / 1000;
    size_t lead = RATE / 2;
    std::vector<int16_t> out(lead + every * static_cast<size_t>(clicks), 0);
    for (int k = 0; k < clicks; ++k)
        for (int i = 0; i < CLICK_SAMPLES; ++i)
            out[lead + every * static_cast<size_t>(k) + static_cast<size_t>(i)] =
                static_cast<int16_t>(std::lround(CLICK_AMPLITUDE * 32767 * c[static_cast<size_t>(i)]));
    std::FILE* f = std::fopen(path, "wb");
    if (!f || std::fwrite(out.data(), 2, out.size(), f) != out.size()) {
        std::perror(path);
        return 2;
    }
    std::fclose(f);
    return 0;
}

std::vector<double> read_raw(const char* path) {
    std::vector<double> x;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return x;
    int16_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 2, 4096, f)) > 0)
        for (size_t i = 0; i < n; ++i) x.push_back(buf[i] / 32768.0);
    std::fclose(f);
    return x;
}

// The amplitude of a click starting at `at`, as a least-squares fit of its
// shape.
double match(const std::vector<double>& x, const std::vector<double>& c, double energy, size_t at) {
    double s = 0;
    for (size_t i = 0; i < c.size(); ++i) s += x[at + i] * c[i];
    return s / energy;
}

struct Hit {
    size_t at;
    double amplitude;
};

// The best match in [from, to): where, and how strong.
Hit best_in(const std::vector<double>& x, const std::vector<double>& c, double energy, size_t from, size_t to) {
    Hit best{from, 0};
    to = std::min(to, x.size() - c.size());
    for (size_t at = from; at < to; ++at) {
        double a = match(x, c, energy, at);
        if (a > best.amplitude) best = {at, a};
    }
    return best;
}

// The clicks played: matches near full strength, each the peak of its own
// neighbourhood. Found cheaply: only where the signal reaches a third of
// a click's amplitude is the shape matched.
std::vector<Hit> find_clicks(const std::vector<double>& x, const std::vector<double>& c, double energy) {
    std::vector<Hit> hits;
    size_t at = 0;
    while (at + 2 * c.size() < x.size()) {
        if (std::fabs(x[at]) < CLICK_AMPLITUDE / 3) {
            ++at;
            continue;
        }
        size_t from = at > c.size() ? at - c.size() : 0;
        Hit h = best_in(x, c, energy, from, at + c.size());
        if (h.amplitude > PRIMARY_SHARE * CLICK_AMPLITUDE) {
            hits.push_back(h);
            at = h.at + c.size();
        } else {
            ++at;
        }
    }
    return hits;
}

int find_gaps(const char* path, int every_ms) {
    std::vector<double> x = read_raw(path);
    std::vector<double> c = click_shape();
    double energy = 0;
    for (double v : c) energy += v * v;
    if (x.size() < 2 * c.size()) {
        std::fprintf(stderr, "%s: no recording\n", path);
        return 2;
    }
    std::vector<Hit> clicks = find_clicks(x, c, energy);
    size_t window = std::min<size_t>(static_cast<size_t>(every_ms) * RATE / 2000, RATE / 2);
    int found = 0;
    double slowest = 0, first = -1, last = -1, sum = 0;
    for (size_t k = 0; k < clicks.size(); ++k) {
        size_t from = clicks[k].at + c.size();
        Hit copy = best_in(x, c, energy, from, clicks[k].at + window);
        double ms = (static_cast<double>(copy.at) - static_cast<double>(clicks[k].at)) * 1000.0 / RATE;
        bool real = copy.amplitude > 0.1 * clicks[k].amplitude;
        std::printf("click %3zu at %8.3f s: %s %7.2f ms, copy %+6.1f dB\n", k + 1,
                    static_cast<double>(clicks[k].at) / RATE, real ? "delay" : "no copy", ms,
                    20 * std::log10(std::max(copy.amplitude, 1e-9) / clicks[k].amplitude));
        if (!real) continue;
        ++found;
        slowest = std::max(slowest, ms);
        sum += ms;
        if (first < 0) first = ms;
        last = ms;
    }
    std::printf("clicks %zu, copies %d, first %.2f ms, last %.2f ms, mean %.2f ms, slowest %.2f ms\n",
                clicks.size(), found, first, last, found ? sum / found : 0.0, slowest);
    return found > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "write") == 0)
        return write_clicks(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc >= 3 && std::strcmp(argv[1], "find") == 0)
        return find_gaps(argv[2], argc >= 4 ? std::atoi(argv[3]) : 1000);
    std::fprintf(stderr, "usage: e2e_click_gap write FILE CLICKS EVERY_MS | find FILE [EVERY_MS]\n");
    return 2;
}
