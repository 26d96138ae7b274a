// The singer of the end-to-end tests of the score: listens to what the
// program plays (its sink's monitor), and as soon as the song sounds, sings
// a recording of it into the sink whose monitor is the program's microphone,
// lined up so that each moment of the recording is sung when that moment of
// the song is heard, as a singer who knows the song sings it. Both sides are
// placed by the sound server's own latency reports: the monitor's says when
// what it hands over was played, the singer's stream's says when what it
// writes will be.
//
//   e2e_singer <recording.raw> <rate> <onset> <monitor> <sink> [piece ms]
//
// The singing stream is written in pieces of 10 ms unless given (the sink
// renders at the pace of the smallest latency asked of it, its monitor's
// readers' included: a long piece leaves the pace to the program's record
// stream, as a sound card's microphone does).
// The recording is raw signed 16-bit mono at the rate, starting at the
// song's start; onset is the second at which the song first sounds (as
// e2e_render_tune prints it). The monitor is recorded at 44000 Hz, the
// program's rate in these tests. Ends when the recording has been sung or
// on SIGTERM; exits 1 when the server cannot be reached.
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr int MONITOR_RATE = 44000;
constexpr int PIECE_MS = 10;
constexpr int SOUND = 500;  // as e2e_render_tune listens for it

std::atomic<bool> stop{false};
// When (ns on the steady clock) the song's time 0 was heard; 0 until then.
std::atomic<int64_t> song_zero_ns{0};

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

pa_simple* open_stream(pa_stream_direction_t direction, const char* device, int rate, const char* name,
                       int piece_ms) {
    pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<uint32_t>(rate), 1};
    pa_buffer_attr attr;
    uint32_t piece = static_cast<uint32_t>(rate * piece_ms / 1000 * 2);
    // The server sizes the sink's own blocks from what is left of tlength
    // beyond two requests: 20 ms for 10 ms pieces, as a desktop's singer would get (with
    // nothing left, the sink renders blocks of half a millisecond).
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = 4 * piece;
    attr.prebuf = piece;
    attr.minreq = piece;
    attr.fragsize = piece;
    int err = 0;
    pa_simple* s = pa_simple_new(nullptr, "e2e-singer", direction, device, name, &spec, nullptr, &attr, &err);
    if (!s) std::fprintf(stderr, "e2e_singer: %s: %s\n", device, pa_strerror(err));
    return s;
}

// The monitor, until the song sounds. The sink hands its monitor what it
// plays as it plays it, in pieces that never come early and often late (the
// latency the monitor reports says how much the sink holds, not when a piece
// was played): the promptest of them, over every piece since the start, ties
// the monitor's samples to the moment each was played. Its first loud
// sample, less the onset, is when the song's time 0 was heard.
void listen(const char* monitor, double onset_s) {
    pa_simple* s = open_stream(PA_STREAM_RECORD, monitor, MONITOR_RATE, "listening", PIECE_MS);
    if (!s) {
        stop.store(true);
        return;
    }
    std::vector<int16_t> piece(MONITOR_RATE * PIECE_MS / 1000);
    int err = 0;
    int64_t read = 0;             // samples read so far
    int64_t zero = INT64_MAX;     // when sample 0 was played, the promptest guess
    int64_t loud_at = -1;         // the song's first loud sample
    int64_t pieces_after = 0;
    while (!stop.load()) {
        if (pa_simple_read(s, piece.data(), piece.size() * 2, &err) < 0) break;
        int64_t now = now_ns();
        if (loud_at < 0) {
            auto loud = std::find_if(piece.begin(), piece.end(), [](int16_t v) { return std::abs(v) >= SOUND; });
            if (loud != piece.end()) loud_at = read + (loud - piece.begin());
        }
        read += static_cast<int64_t>(piece.size());
        zero = std::min<int64_t>(zero, now - read * 1'000'000'000LL / MONITOR_RATE);
        // A few pieces more after the onset, so that the guess has the
        // pieces around it too.
        if (loud_at >= 0 && ++pieces_after == 5) break;
    }
    if (loud_at >= 0) {
        int64_t played = zero + loud_at * 1'000'000'000LL / MONITOR_RATE;
        song_zero_ns.store(played - static_cast<int64_t>(onset_s * 1e9));
        std::fprintf(stderr, "e2e_singer: the song sounded %.1f ms before the singer knew it\n",
                     (now_ns() - played) / 1e6);
    }
    pa_simple_free(s);
}

// Silence until the song is heard, then the recording from the moment the
// next sample written will be heard.
void sing(const std::vector<int16_t>& recording, int rate, const char* sink, int piece_ms) {
    pa_simple* s = open_stream(PA_STREAM_PLAYBACK, sink, rate, "singing", piece_ms);
    if (!s) {
        stop.store(true);
        return;
    }
    std::vector<int16_t> piece(static_cast<size_t>(rate * piece_ms / 1000), 0);
    int err = 0;
    int64_t at = -1;  // the recording's next sample, once singing
    while (!stop.load()) {
        if (at < 0 && song_zero_ns.load() != 0) {
            pa_usec_t latency = pa_simple_get_latency(s, &err);
            int64_t heard = now_ns() + static_cast<int64_t>(latency) * 1000;
            at = (heard - song_zero_ns.load()) * rate / 1'000'000'000LL;
            std::fprintf(stderr, "e2e_singer: singing from %.3f s (stream latency %.1f ms)\n",
                         static_cast<double>(at) / rate, latency / 1000.0);
        }
        std::fill(piece.begin(), piece.end(), 0);
        if (at >= 0) {
            for (size_t i = 0; i < piece.size(); ++i, ++at)
                if (at >= 0 && at < static_cast<int64_t>(recording.size())) piece[i] = recording[static_cast<size_t>(at)];
            if (at >= static_cast<int64_t>(recording.size())) break;
        }
        if (pa_simple_write(s, piece.data(), piece.size() * 2, &err) < 0) break;
    }
    pa_simple_drain(s, &err);
    pa_simple_free(s);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "usage: e2e_singer <recording.raw> <rate> <onset> <monitor> <sink> [piece ms]\n");
        return 2;
    }
    int piece_ms = argc == 7 ? std::atoi(argv[6]) : PIECE_MS;
    if (piece_ms < 1 || piece_ms > 1000) return 2;
    std::signal(SIGTERM, [](int) { stop.store(true); });
    FILE* f = std::fopen(argv[1], "rb");
    if (!f) return 2;
    std::vector<int16_t> recording;
    int16_t buf[4096];
    for (size_t n; (n = std::fread(buf, 2, 4096, f)) > 0;) recording.insert(recording.end(), buf, buf + n);
    std::fclose(f);
    int rate = std::atoi(argv[2]);
    double onset = std::atof(argv[3]);
    std::thread listener(&listen, argv[4], onset);
    sing(recording, rate, argv[5], piece_ms);
    stop.store(true);
    listener.join();
    return song_zero_ns.load() != 0 ? 0 : 1;
}
