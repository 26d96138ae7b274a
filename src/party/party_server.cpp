#include "party/party_server.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "party/party_connection.h"
#include "party/party_memory.h"

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// Connections waiting to be accepted are the kernel's, not the player's
// open files: a room's phones arriving together wait there.
constexpr int LISTEN_QUEUE = 512;
// After an accept that failed (no file left for it): a pause, not a spin.
constexpr auto ACCEPT_PAUSE = std::chrono::milliseconds(100);

struct ServerRun {
    std::unique_ptr<asio::io_context> io;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<asio::steady_timer> pause;      // after a failed accept
    std::unique_ptr<asio::steady_timer> give_back;  // the allocator's pages
    PartyServing serving;
    size_t limit = PARTY_CONNECTIONS;
    std::thread thread;
    std::atomic<bool> poke_posted{false};
};
ServerRun run;

auto until_done(boost::system::error_code& ec) { return asio::redirect_error(asio::use_awaitable, ec); }

// A change of the state, on any thread (under the state's lock): the event
// streams asleep are woken on the server's thread, once for a burst.
void poke_streams() {
    if (run.poke_posted.exchange(true)) return;
    asio::post(*run.io, [] {
        run.poke_posted = false;
        for (PartyLink* link : run.serving.links)
            if (link->waiting) link->wait.cancel();
    });
}

// Room for one more connection: below the limit, or by closing the one
// best spared; false when none may be.
bool make_room() {
    if (run.serving.links.size() < run.limit) return true;
    PartyLink* spare = party_spare_link(&run.serving, PartyClock::now());
    if (!spare) return false;
    party_drop_link(&run.serving, spare);
    return true;
}

asio::awaitable<void> accept_loop() {
    for (;;) {
        boost::system::error_code ec;
        tcp::socket socket = co_await run.acceptor->async_accept(until_done(ec));
        if (!run.acceptor->is_open()) co_return;
        if (ec) {
            run.pause->expires_after(ACCEPT_PAUSE);
            co_await run.pause->async_wait(until_done(ec));
            continue;
        }
        if (!make_room()) continue;  // the socket closes as it goes
        auto link = std::make_unique<PartyLink>(std::move(socket));
        link->place = run.serving.links.insert(run.serving.links.end(), link.get());
        link->listed = true;
        asio::co_spawn(*run.io, party_serve(&run.serving, std::move(link)), asio::detached);
    }
}

// The allocator's free pages given back every few seconds while requests
// are served.
asio::awaitable<void> give_back_loop(asio::steady_timer* timer) {
    long served_then = 0;
    for (;;) {
        boost::system::error_code ec;
        timer->expires_after(std::chrono::seconds(PARTY_GIVE_BACK_SECONDS));
        co_await timer->async_wait(until_done(ec));
        if (!run.acceptor->is_open()) co_return;
        if (run.serving.served == served_then) continue;
        served_then = run.serving.served;
        party_memory_give_back();
    }
}

// The first port of the range free on the address; -1 when none is.
int bind_port(const std::string& address) {
    boost::system::error_code ec;
    asio::ip::address at = asio::ip::make_address(address, ec);
    if (ec) return -1;
    for (int port = PARTY_FIRST_PORT; port <= PARTY_LAST_PORT; ++port) {
        tcp::endpoint end(at, static_cast<unsigned short>(port));
        tcp::acceptor& a = *run.acceptor;
        a.open(end.protocol(), ec);
        // SO_REUSEADDR only: with SO_REUSEPORT a second player would share
        // the port instead of taking the next.
        if (!ec) a.set_option(tcp::acceptor::reuse_address(true), ec);
        if (!ec) a.bind(end, ec);
        if (!ec) a.listen(LISTEN_QUEUE, ec);
        if (!ec) return port;
        a.close(ec);
    }
    return -1;
}

void stop_everything() {
    boost::system::error_code ec;
    run.acceptor->close(ec);
    run.pause->cancel();
    run.give_back->cancel();
    std::vector<PartyLink*> links(run.serving.links.begin(), run.serving.links.end());
    for (PartyLink* link : links) party_drop_link(&run.serving, link);
}

void release() {
    run.give_back.reset();
    run.pause.reset();
    run.acceptor.reset();
    run.io.reset();
}

}  // namespace

size_t party_server_connection_limit() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) return PARTY_CONNECTIONS;
    if (files.rlim_cur < files.rlim_max) {
        rlimit raised = files;
        raised.rlim_cur = files.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
    }
    if (files.rlim_cur == RLIM_INFINITY) return PARTY_CONNECTIONS;
    return std::clamp<size_t>(files.rlim_cur / PARTY_FILES_SHARE, 1, PARTY_CONNECTIONS);
}

std::vector<std::string> party_server_hosts(const std::string& address, int port) {
    std::string suffix = ":" + std::to_string(port);
    std::vector<std::string> hosts = {"localhost" + suffix};
    if (address != "0.0.0.0") {
        hosts.push_back(address + suffix);
        return hosts;
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return hosts;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN];
        const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) hosts.push_back(text + suffix);
    }
    freeifaddrs(list);
    return hosts;
}

int party_server_start(PartyState* state, const std::string& address) {
    party_memory_share_arenas();
    run.limit = party_server_connection_limit();
    run.io = std::make_unique<asio::io_context>(1);
    run.acceptor = std::make_unique<tcp::acceptor>(*run.io);
    run.pause = std::make_unique<asio::steady_timer>(*run.io);
    run.give_back = std::make_unique<asio::steady_timer>(*run.io);
    int port = bind_port(address);
    if (port < 0) {
        release();
        return -1;
    }
    run.serving = PartyServing{};
    run.serving.state = state;
    state->hosts = party_server_hosts(address, port);
    {
        std::lock_guard<std::mutex> hold(state->lock);
        state->on_change = poke_streams;
    }
    asio::co_spawn(*run.io, accept_loop(), asio::detached);
    asio::co_spawn(*run.io, give_back_loop(run.give_back.get()), asio::detached);
    run.thread = std::thread([] { run.io->run(); });
    return port;
}

void party_server_stop() {
    if (!run.io) return;
    asio::post(*run.io, stop_everything);
    run.thread.join();
    {
        std::lock_guard<std::mutex> hold(run.serving.state->lock);
        run.serving.state->on_change = nullptr;
    }
    run.serving = PartyServing{};
    release();
}
