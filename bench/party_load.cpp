// The party's server under load, from loopback: clients that search, read
// the state, queue and take back songs and load the page, each with think
// time, beside pages that hold an event stream open, for a bounded time.
//   bench_party_load load URL SECONDS CLIENTS PAGES
//   bench_party_load pages URL SECONDS PAGES     (only the event streams)
// Prints request counts, errors and latency percentiles per kind, and the
// events the pages received. bench/party_load.sh runs it against the real
// player; without arguments it says so and does nothing.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

enum Kind { STATE, SEARCH, QUEUE, TAKE_BACK, PAGE, KINDS };
const char* KIND_NAMES[] = {"state", "search", "queue", "take back", "page"};
const char* WORDS[] = {"", "twinkle", "tigers", "\xe8\x8c\x89", "frere", "row", "lamb", "slow", "auld", "x"};

struct Figures {
    std::mutex lock;
    std::vector<double> ms[KINDS];
    long errors[KINDS] = {};
    std::vector<std::string> error_samples;
    std::atomic<long> events{0}, streams{0}, stream_errors{0};
};
Figures figures;

std::string host_of(const std::string& url) {
    std::string rest = url.substr(url.find("//") + 2);
    return rest.substr(0, rest.find('/'));
}

void record(Kind kind, Clock::time_point start, bool ok, const std::string& why) {
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::lock_guard<std::mutex> hold(figures.lock);
    figures.ms[kind].push_back(ms);
    if (!ok) {
        ++figures.errors[kind];
        if (figures.error_samples.size() < 10) figures.error_samples.push_back(std::string(KIND_NAMES[kind]) + ": " + why);
    }
}

httplib::Client client_for(const std::string& host) {
    httplib::Client c("http://" + host);
    c.set_connection_timeout(5);
    c.set_read_timeout(5);
    c.set_keep_alive(false);
    return c;
}

std::string status_text(const httplib::Result& r) {
    return r ? "status " + std::to_string(r->status) + " " + r->body : "error " + httplib::to_string(r.error());
}

// One guest doing things, with a name of its own and at most one song
// queued. Each request on a connection of its own: the server holds at
// most 64, and 200 phones keeping theirs open would need 200.
void guest(const std::string& host, int number, Clock::time_point end) {
    std::mt19937 random(static_cast<unsigned>(number) * 7919u + 1);
    // A cookie of its own (the server counts a guest's songs by it).
    char token[33];
    std::snprintf(token, sizeof token, "%032x", number);
    std::string cookie = std::string("cantovo_guest=") + token;
    httplib::Headers headers = {{"Cookie", cookie}};
    std::string entry;
    // The room's phones arrive over a second, not in one instant.
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 1000));
    while (Clock::now() < end) {
        int dice = static_cast<int>(random() % 100);
        Kind kind = dice < 40 ? STATE : dice < 70 ? SEARCH : dice < 90 ? (entry.empty() ? QUEUE : TAKE_BACK) : PAGE;
        httplib::Client c = client_for(host);
        Clock::time_point start = Clock::now();
        auto run = [&]() -> httplib::Result {
            switch (kind) {
                case STATE:
                    return c.Get("/api/state", headers);
                case SEARCH:
                    return c.Get("/api/songs", httplib::Params{{"q", WORDS[random() % (sizeof WORDS / sizeof WORDS[0])]}},
                                 headers);
                case QUEUE:
                    return c.Post("/api/queue", headers,
                                  "{\"song\": " + std::to_string(random() % 7) + ", \"singer\": \"guest " +
                                      std::to_string(number) + "\", \"key\": " + std::to_string(int(random() % 13) - 6) + "}",
                                  "application/json");
                case TAKE_BACK:
                    return c.Delete("/api/queue/" + entry, headers);
                default:
                    return c.Get("/", headers);
            }
        };
        httplib::Result r = run();
        const int expected[] = {200, 200, 201, 204, 200};
        bool ok = r && r->status == expected[kind];
        if (kind == QUEUE && ok) {
            size_t colon = r->body.find(':');
            entry = r->body.substr(colon + 1, r->body.find('}') - colon - 1);
        }
        if (kind == TAKE_BACK) entry.clear();
        record(kind, start, ok, status_text(r));
        // A person taps, reads, taps again.
        std::this_thread::sleep_for(std::chrono::milliseconds(500 + random() % 1000));
    }
}

// A page: the event stream held open, reopened every so often as a phone
// that sleeps and wakes would.
void page(const std::string& host, Clock::time_point end, int reopen_seconds) {
    while (Clock::now() < end) {
        httplib::Client c = client_for(host);
        c.set_read_timeout(20);
        Clock::time_point until = std::min(end, Clock::now() + std::chrono::seconds(reopen_seconds));
        ++figures.streams;
        auto r = c.Get("/api/events", [&](const char* data, size_t size) {
            for (size_t i = 0; i + 5 < size; ++i)
                if (std::string_view(data + i, 6) == "data: ") ++figures.events;
            return Clock::now() < until;
        });
        // The stream ends by our cancel; anything else is a failure, and
        // the page tries again a second later, as a browser would.
        if (r.error() != httplib::Error::Canceled) {
            ++figures.stream_errors;
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    }
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p / 100.0 * v.size()))];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::printf("bench_party_load: run by bench/party_load.sh against the real player\n");
        return 0;
    }
    std::string mode = argv[1], url = argv[2];
    if (url.find("//") == std::string::npos) {
        std::fprintf(stderr, "bench_party_load: no address in '%s'\n", url.c_str());
        return 2;
    }
    std::string host = host_of(url);
    int seconds = std::atoi(argv[3]);
    int clients = mode == "load" ? std::atoi(argv[4]) : 0;
    int pages = mode == "load" ? (argc > 5 ? std::atoi(argv[5]) : 0) : std::atoi(argv[4]);
    Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    // Pages reopen their stream every 8..12 s, each on its own rhythm.
    for (int i = 0; i < pages; ++i) threads.emplace_back(page, host, end, mode == "load" ? 8 + i % 5 : seconds + 1);
    for (int i = 0; i < clients; ++i) threads.emplace_back(guest, host, i, end);
    for (std::thread& t : threads) t.join();
    std::vector<double> all;
    long errors = 0;
    for (int k = 0; k < KINDS; ++k) {
        if (figures.ms[k].empty()) continue;
        std::printf("%-9s %6zu requests, %ld errors, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", KIND_NAMES[k],
                    figures.ms[k].size(), figures.errors[k], percentile(figures.ms[k], 50),
                    percentile(figures.ms[k], 99), percentile(figures.ms[k], 100));
        all.insert(all.end(), figures.ms[k].begin(), figures.ms[k].end());
        errors += figures.errors[k];
    }
    if (!all.empty())
        std::printf("all       %6zu requests in %d s from %d clients, %ld errors, p99 %.2f ms\n", all.size(),
                    seconds, clients, errors, percentile(all, 99));
    std::printf("pages     %d event streams held (%ld opened, %ld told to retry or broken), %ld events received\n",
                pages, figures.streams.load(), figures.stream_errors.load(), figures.events.load());
    for (const std::string& s : figures.error_samples) std::printf("  error: %s\n", s.c_str());
    // A stream told to come back is what a browser retries by itself; a
    // failed request is an error.
    return errors == 0 ? 0 : 1;
}
