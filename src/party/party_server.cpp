#include "party/party_server.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "party/party_api.h"
#include "party/party_memory.h"

namespace {

// A comment line while nothing changes keeps idle streams open, and finds
// the ones whose page has gone, whose thread then serves another.
constexpr int STREAM_PING_SECONDS = 5;
// At most this often a page is sent the state: a burst of changes is one
// event, well within the second a change may take to reach every page.
constexpr auto STREAM_PACE = std::chrono::milliseconds(200);
// Connections waiting to be accepted: httplib's own listen queue is 5, and
// a party's phones arriving together would have their connections dropped
// and retried a second later.
constexpr int LISTEN_QUEUE = 512;

// Set on the thread that turns away connections past the limit.
thread_local bool turning_away = false;

// The connection threads. httplib asks for its task queue as a subclass of
// its own. PARTY_CONNECTIONS threads serve one connection each; a
// connection past them waits for one to come free, and one that waited a
// second, or found the waiting room full, is answered 503 by a thread of
// its own, so that threads held by event streams never leave a phone
// hanging. That thread also gives the allocator's free pages back every
// few seconds while connections are served.
class ConnectionPool : public httplib::TaskQueue {
public:
    ConnectionPool() {
        for (int i = 0; i < PARTY_CONNECTIONS; ++i) threads_.emplace_back([this] { serve(); });
        threads_.emplace_back([this] { turn_away(); });
    }
    void enqueue(std::function<void()> fn) override {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (waiting_.size() < WAITING_ROOM)
                waiting_.push_back({std::move(fn), Clock::now()});
            else
                refused_.push_back(std::move(fn));
        }
        ready_.notify_all();
    }
    void shutdown() override {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Waiting {
        std::function<void()> fn;
        Clock::time_point since;
    };
    static constexpr auto LONGEST_WAIT = std::chrono::seconds(1);
    // A party's phones arriving in the same instant (a QR code scanned by
    // the room) wait here, like a listen queue, while the threads serve
    // them a few milliseconds each.
    static constexpr size_t WAITING_ROOM = 4 * PARTY_CONNECTIONS;

    void serve() {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock<std::mutex> hold(mutex_);
                ready_.wait(hold, [&] { return stopping_ || !waiting_.empty(); });
                if (waiting_.empty()) return;
                fn = std::move(waiting_.front().fn);
                waiting_.pop_front();
            }
            fn();
            ++served_;
        }
    }

    void turn_away() {
        turning_away = true;
        Clock::time_point given_back = Clock::now();
        long served_then = 0;
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock<std::mutex> hold(mutex_);
                // Asleep while nobody is past the limit or has waited long.
                ready_.wait_for(hold, std::chrono::milliseconds(100), [&] {
                    return stopping_ || !refused_.empty() ||
                           (!waiting_.empty() && Clock::now() - waiting_.front().since > LONGEST_WAIT);
                });
                if (!refused_.empty()) {
                    fn = std::move(refused_.front());
                    refused_.pop_front();
                } else if (!waiting_.empty() && Clock::now() - waiting_.front().since > LONGEST_WAIT) {
                    fn = std::move(waiting_.front().fn);
                    waiting_.pop_front();
                } else if (stopping_ && waiting_.empty()) {
                    return;
                }
            }
            if (fn) fn();
            if (Clock::now() - given_back >= std::chrono::seconds(PARTY_GIVE_BACK_SECONDS) &&
                served_ != served_then) {
                served_then = served_;
                party_memory_give_back();
                given_back = Clock::now();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Waiting> waiting_;
    std::deque<std::function<void()>> refused_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
    std::atomic<long> served_{0};
};

struct ServerRun {
    std::unique_ptr<httplib::Server> server;
    std::atomic<int> streams{0};
    int socket = -1;  // the listening socket, as httplib made it
    std::thread listener;
    PartyState* state = nullptr;
};
ServerRun run;

PartyRequest request_of(const httplib::Request& req) {
    PartyRequest r;
    r.method = req.method;
    r.path = req.path;
    r.has_q = req.has_param("q");
    if (r.has_q) r.q = req.get_param_value("q");
    if (req.has_param("k")) r.k = req.get_param_value("k");
    r.body = req.body;
    r.cookie = req.get_header_value("Cookie");
    r.authorization = req.get_header_value("Authorization");
    r.has_origin = req.has_header("Origin");
    r.origin = req.get_header_value("Origin");
    r.host = req.get_header_value("Host");
    return r;
}

// The state for this guest whenever it changes, and a comment line while
// nothing does; ends when the party closes or the page goes.
void stream_events(httplib::Response& res, PartyState* state, const std::string& owner, bool host) {
    if (++run.streams > PARTY_STREAMS) {
        --run.streams;
        res.status = 503;
        res.set_header("Retry-After", "3");
        res.set_content("{\"error\":\"too many pages open, try again\"}", "application/json");
        return;
    }
    auto last = std::make_shared<uint64_t>(0);
    res.set_chunked_content_provider(
        "text/event-stream", [state, owner, host, last](size_t, httplib::DataSink& sink) {
            bool changed;
            {
                std::unique_lock<std::mutex> hold(state->lock);
                state->changed.wait_for(hold, std::chrono::seconds(STREAM_PING_SECONDS), [&] {
                    return state->closing || state->version != *last;
                });
                if (state->closing) {
                    hold.unlock();
                    sink.done();
                    return true;
                }
                changed = state->version != *last;
                *last = state->version;
            }
            std::string event = changed ? "data: " + party_state_json(state, owner, host) + "\n\n"
                                        : ": still here\n\n";
            if (!sink.write(event.data(), event.size())) return false;
            if (changed) {
                std::unique_lock<std::mutex> hold(state->lock);
                state->changed.wait_for(hold, STREAM_PACE, [&] { return state->closing; });
            }
            return true;
        },
        [](bool) { --run.streams; });
}

void handle(const httplib::Request& req, httplib::Response& res) {
    PartyResponse answer = party_api_handle(run.state, request_of(req));
    for (const std::string& c : answer.set_cookies) res.set_header("Set-Cookie", c);
    if (answer.event_stream) {
        stream_events(res, run.state, answer.owner, answer.host);
        return;
    }
    res.status = answer.status;
    if (!answer.allow.empty()) res.set_header("Allow", answer.allow);
    if (!answer.content_type.empty()) res.set_content(answer.body, answer.content_type.c_str());
}

}  // namespace

int party_server_start(PartyState* state, const std::string& address) {
    party_memory_share_arenas();
    run.state = state;
    run.server = std::make_unique<httplib::Server>();
    httplib::Server& s = *run.server;
    s.new_task_queue = [] { return new ConnectionPool; };
    s.set_payload_max_length(PARTY_BODY_MAX);
    s.set_keep_alive_timeout(2);
    s.set_read_timeout(5);
    s.set_write_timeout(5);
    httplib::Headers headers;
    for (size_t i = 0; i < PARTY_HEADER_COUNT; ++i)
        headers.emplace(PARTY_HEADERS[i].name, PARTY_HEADERS[i].value);
    s.set_default_headers(headers);
    s.set_pre_routing_handler([](const httplib::Request&, httplib::Response& res) {
        if (!turning_away) return httplib::Server::HandlerResponse::Unhandled;
        res.status = 503;
        res.set_header("Connection", "close");
        res.set_header("Retry-After", "2");
        res.set_content("{\"error\":\"too many connections, try again\"}", "application/json");
        return httplib::Server::HandlerResponse::Handled;
    });
    for (const char* pattern : {".*"}) {
        s.Get(pattern, handle);
        s.Post(pattern, handle);
        s.Delete(pattern, handle);
        s.Put(pattern, handle);
        s.Patch(pattern, handle);
        s.Options(pattern, handle);
    }
    // Only SO_REUSEADDR: httplib's default adds SO_REUSEPORT, which would
    // let a second player bind the same port instead of the next free one.
    s.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        run.socket = sock;
    });
    int port = -1;
    for (int p = PARTY_FIRST_PORT; p <= PARTY_LAST_PORT && port < 0; ++p)
        if (s.bind_to_port(address, p)) port = p;
    if (port >= 0) listen(run.socket, LISTEN_QUEUE);  // a longer queue for the same socket
    if (port < 0) {
        run.server.reset();
        return -1;
    }
    run.listener = std::thread([] { run.server->listen_after_bind(); });
    // A stop before the listener runs would not reach it: wait until it does.
    for (int i = 0; i < 2000 && !run.server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port;
}

void party_server_stop() {
    if (!run.server) return;
    run.server->stop();
    if (run.listener.joinable()) run.listener.join();
    run.server.reset();
    run.state = nullptr;
}
