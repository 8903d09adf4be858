#include "simlink/xplane/XPlaneSim.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Console.h"
#include "simlink/DataMessage.h"
#include "simlink/NameText.h"

namespace simlink::xplane {

namespace {

using Clock = std::chrono::steady_clock;

// X-Plane takes in about 140 new subscriptions a frame; larger sets go out over a few turns.
constexpr size_t kRequestsPerTurn = 100;
constexpr auto kTurnPause = std::chrono::milliseconds(40);
// How long the link thread sleeps when nothing is due; replies and client calls wake it.
constexpr auto kIdleTick = std::chrono::milliseconds(100);
// How long the link waits for the rest of a frame after a full reply packet.
constexpr int kRestOfFrameMs = 5;
// How long a new request's first message waits for the first value of each of its datarefs.
constexpr auto kFirstValues = std::chrono::milliseconds(1000);
// How long an open waits for X-Plane's first answer before it goes on without it.
constexpr auto kFirstAnswer = std::chrono::milliseconds(1000);

}  // namespace

XPlaneSim::XPlaneSim(Settings settings) : settings_(std::move(settings)) {}

XPlaneSim::~XPlaneSim() {
    stop();
}

bool XPlaneSim::start(MessageSink& sink) {
    std::optional<sockaddr_in> where;
    if (!settings_.host.empty()) {
        where = xplane::resolve(settings_.host, settings_.port);
        if (!where) {
            console::write("X-Plane host not found: ", settings_.host);
            return false;
        }
        console::write("X-Plane at ", to_text(*where));
    } else if (auto found = listen_for_beacon(settings_.beacon_group, settings_.beacon_port,
                                              settings_.beacon_wait)) {
        where = found->address;
        console::write("X-Plane found by its beacon: ", to_text(*where), " (",
                       found->beacon.computer_name, ")");
    } else {
        where = xplane::resolve("127.0.0.1", settings_.port);
        console::write("No X-Plane beacon heard in ", settings_.beacon_wait.count() / 1000.0,
                       " s: trying ", to_text(*where));
    }
    socket_ = open_udp();
    wake_ = Fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!socket_ || !wake_) {
        console::write("X-Plane link: no UDP socket");
        return false;
    }
    peer_ = *where;
    peer_text_ = to_text(peer_);
    {
        std::lock_guard<std::mutex> g(mutex_);
        sink_ = &sink;
        quit_ = false;
        link_ = Link::Waiting;
        load_map();
        for (int i = 0; i < kIcaoChars; ++i)
            slot_of(std::string(kIcaoDataref) + "[" + std::to_string(i) + "]");
        plan_subscriptions();
    }
    thread_ = std::thread([this] { run(); });
    // A running X-Plane answers within a frame or two; one that does not is asked again every
    // second, and the window shows the link down meanwhile.
    std::unique_lock<std::mutex> g(mutex_);
    up_cv_.wait_for(g, kFirstAnswer, [&] { return link_ == Link::Up; });
    return true;
}

void XPlaneSim::stop() {
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> g(mutex_);
        quit_ = true;
    }
    wake();
    thread_.join();
    // X-Plane would keep sending to a closed port until it restarts: cancel every subscription.
    std::vector<Packet> cancels;
    {
        std::lock_guard<std::mutex> g(mutex_);
        for (size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].subscribed)
                if (auto p = rref_request(0, static_cast<int32_t>(i), slots_[i].dataref))
                    cancels.push_back(std::move(*p));
        for (Slot& s : slots_)
            s.subscribed = false;
        outbox_.clear();
        sink_ = nullptr;
        link_ = Link::Waiting;
    }
    for (const Packet& p : cancels)
        send(p);
}

bool XPlaneSim::link_up() const {
    std::lock_guard<std::mutex> g(mutex_);
    return link_ == Link::Up;
}

std::string XPlaneSim::peer() const {
    return peer_text_;
}

int XPlaneSim::local_port() const {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    if (!socket_ || ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&a), &n) != 0)
        return 0;
    return ntohs(a.sin_port);
}

std::string XPlaneSim::icao() const {
    std::lock_guard<std::mutex> g(mutex_);
    return icao_;
}

void XPlaneSim::send(const Packet& p) {
    if (socket_)
        ::sendto(socket_.get(), p.data(), p.size(), MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&peer_), sizeof peer_);
}

void XPlaneSim::wake() {
    const uint64_t one = 1;
    if (wake_)
        (void)!::write(wake_.get(), &one, sizeof one);
}

void XPlaneSim::load_map() {
    map_ = flightgear::load_maps("X-Plane", settings_.map_dir, icao_, parse_xplane_map);
}

int32_t XPlaneSim::slot_of(const std::string& dataref) {
    auto [it, added] = slot_by_name_.try_emplace(dataref, static_cast<int32_t>(slots_.size()));
    if (added)
        slots_.push_back(Slot{dataref, 0, false, false});
    return it->second;
}

void XPlaneSim::resolve(Binding& b) {
    b.row = find_var(map_, b.name);
    b.slot_ids.clear();
    if (b.row)
        for (const std::string& d : datarefs_of(*b.row))
            b.slot_ids.push_back(slot_of(d));
    if (!b.row || b.row->status == Status::None)
        flightgear::tell_no_counterpart("X-Plane", b.name, b.row ? b.row->note : std::string(),
                                        "it reads 0", told_);
}

std::set<int32_t> XPlaneSim::wanted() const {
    std::set<int32_t> out;
    for (int i = 0; i < kIcaoChars; ++i)
        out.insert(i);
    book_.for_each_entry(
        [&](const Entry& e) { out.insert(e.binding.slot_ids.begin(), e.binding.slot_ids.end()); });
    // Toggles and steps write a value made from the current one, so they read it.
    for (const std::string& name : event_names_)
        if (auto row = find_event(map_, name))
            if (row->status != Status::None &&
                (row->action == Action::Toggle || row->action == Action::Adjust ||
                 row->action == Action::Multiply))
                if (auto it = slot_by_name_.find(row->path); it != slot_by_name_.end())
                    out.insert(it->second);
    return out;
}

void XPlaneSim::plan_subscriptions() {
    const std::set<int32_t> want = wanted();
    const int32_t frequency = static_cast<int32_t>(std::lround(settings_.frame_rate));
    for (size_t i = 0; i < slots_.size(); ++i) {
        Slot& s = slots_[i];
        const bool w = want.count(static_cast<int32_t>(i)) > 0;
        if (w == s.subscribed)
            continue;
        if (auto p = rref_request(w ? frequency : 0, static_cast<int32_t>(i), s.dataref))
            outbox_.push_back(std::move(*p));
        s.subscribed = w;
    }
}

double XPlaneSim::current(const std::string& dataref) const {
    auto it = slot_by_name_.find(dataref);
    return it == slot_by_name_.end() ? 0 : slots_[it->second].value;
}

double XPlaneSim::value_of(const Binding& b) const {
    if (!b.row || b.row->status == Status::None)
        return 0;
    std::vector<double> values;
    values.reserve(b.slot_ids.size());
    for (int32_t s : b.slot_ids)
        values.push_back(slots_[s].value);
    const double own = flightgear::read_row(*b.row, values);
    // A unit that is unknown or does not fit gets the dataref's own unit.
    if (b.asked && b.asked->code == units::Code::Bool)
        return own != 0 ? 1 : 0;
    if (b.asked && units::compatible(b.row->unit.dim, b.asked->dim))
        return units::convert(own, b.row->unit, *b.asked);
    return own;
}

void XPlaneSim::collect(bool changed, std::vector<std::vector<unsigned char>>& out) {
    const bool waited = Clock::now() >= first_deadline_;
    // A request that sent its first message sends again only on a batch that changed a value
    // (and then only when one of its own moved, data_due says). Its first message waits for the
    // first value of each of its datarefs (X-Plane answers every subscription, an unknown
    // dataref with 0), for kFirstValues at most.
    auto due = [&](const ClientBook<Binding>::Request& r) {
        if (r.sent)
            return changed;
        const auto* entries = book_.definition(r.define);
        if (!entries || waited)
            return true;
        for (const Entry& e : *entries)
            for (int32_t s : e.binding.slot_ids)
                if (!slots_[s].seen)
                    return false;
        return true;
    };
    book_.collect(
        due, [this](const Entry& e) { return value_of(e.binding); }, out);
}

bool XPlaneSim::read_batch(bool& got, bool& changed) {
    unsigned char buf[2048];
    std::vector<RrefPair> pairs;
    bool full = false;  // the last reply read held kMaxRrefPairs pairs
    for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(socket_.get(), buf, sizeof buf, MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            return full;
        if (!same_peer(from, peer_)) {
            if (foreign_.fetch_add(1) == 0)
                console::write("X-Plane link: a packet from ", to_text(from), " is not from ",
                               peer_text_, ": dropped (and every such packet after it)");
            continue;
        }
        if (!read_rref_reply(buf, static_cast<size_t>(n), pairs)) {
            ++malformed_;
            continue;
        }
        got = true;
        full = pairs.size() == kMaxRrefPairs;
        std::lock_guard<std::mutex> g(mutex_);
        for (const RrefPair& p : pairs) {
            if (p.index < 0 || static_cast<size_t>(p.index) >= slots_.size())
                continue;
            Slot& s = slots_[p.index];
            // A cancelled subscription may still answer for a frame: ignore it.
            if (!s.subscribed)
                continue;
            if (!s.seen || (s.value != p.value && !(std::isnan(s.value) && std::isnan(p.value)))) {
                s.seen = true;
                s.value = p.value;
                changed = true;
            }
        }
    }
}

void XPlaneSim::run() {
    auto last_reply = Clock::now();  // the start counts as a reply: X-Plane has 2 s to answer
    auto next_retry = Clock::now();
    auto next_turn = Clock::now();
    size_t sent_in_turn = 0;
    for (;;) {
        // Sleep until a packet, a client's wake-up, or the next thing due.
        auto timeout = kIdleTick;
        {
            std::lock_guard<std::mutex> g(mutex_);
            if (quit_)
                return;
            if (!outbox_.empty())
                timeout = std::chrono::ceil<std::chrono::milliseconds>(
                    std::max(next_turn - Clock::now(), Clock::duration::zero()));
        }
        pollfd p[2] = {{socket_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
        ::poll(p, 2, static_cast<int>(timeout.count()));
        if (p[1].revents & POLLIN) {
            uint64_t n;
            (void)!::read(wake_.get(), &n, sizeof n);
        }
        bool got = false, changed = false;
        if (p[0].revents & POLLIN) {
            // X-Plane sends a frame's values back to back, 183 to a packet: after a full packet
            // the rest of the frame follows at once, and belongs to the same batch.
            bool full = read_batch(got, changed);
            for (pollfd more{socket_.get(), POLLIN, 0};
                 full && ::poll(&more, 1, kRestOfFrameMs) > 0;)
                full = read_batch(got, changed);
        }

        const auto now = Clock::now();
        std::vector<Packet> out;
        std::vector<std::vector<unsigned char>> messages;
        MessageSink* sink = nullptr;
        {
            std::lock_guard<std::mutex> g(mutex_);
            if (quit_)
                return;
            if (got) {
                last_reply = now;
                if (link_ != Link::Up) {
                    console::write(
                        link_ == Link::Lost ? "X-Plane link back: " : "X-Plane link up: ",
                        peer_text_);
                    link_ = Link::Up;
                    up_cv_.notify_all();
                    // X-Plane may have restarted with other values: every request sends afresh.
                    book_.send_afresh();
                    first_deadline_ = now + kFirstValues;
                }
            }
            if (changed) {
                std::vector<float> chars;
                for (int i = 0; i < kIcaoChars; ++i)
                    chars.push_back(slots_[i].value);
                const std::string icao = icao_of(chars);
                if (!icao.empty() && icao != icao_) {
                    icao_ = icao;
                    console::write("X-Plane flies ", icao_);
                    load_map();
                    book_.for_each_entry([this](Entry& e) { resolve(e.binding); });
                    plan_subscriptions();
                }
            }
            // Until the deadline a request may still wait for its first message.
            if (link_ == Link::Up && (changed || now < first_deadline_ + kIdleTick)) {
                collect(changed, messages);
                sink = sink_;
            }
            if (link_ != Link::Lost && now - last_reply > settings_.silence) {
                link_ = Link::Lost;
                console::write("X-Plane link lost: ", peer_text_, ", trying again");
                next_retry = now;
            }
            // X-Plane may have restarted and forgotten every subscription: ask again.
            if (link_ == Link::Lost && now >= next_retry) {
                next_retry = now + settings_.retry;
                const int32_t frequency = static_cast<int32_t>(std::lround(settings_.frame_rate));
                // What is still waiting goes first (a cancellation among it too).
                if (outbox_.empty())
                    for (size_t i = 0; i < slots_.size(); ++i)
                        if (slots_[i].subscribed)
                            if (auto pk = rref_request(frequency, static_cast<int32_t>(i),
                                                       slots_[i].dataref))
                                outbox_.push_back(std::move(*pk));
            }
            // At most kRequestsPerTurn requests in each kTurnPause: a few go out at once, a
            // large set over several turns.
            if (now >= next_turn) {
                next_turn = now + kTurnPause;
                sent_in_turn = 0;
            }
            if (!outbox_.empty() && sent_in_turn < kRequestsPerTurn) {
                const size_t n = std::min(kRequestsPerTurn - sent_in_turn, outbox_.size());
                out.assign(std::make_move_iterator(outbox_.begin()),
                           std::make_move_iterator(outbox_.begin() + static_cast<long>(n)));
                outbox_.erase(outbox_.begin(), outbox_.begin() + static_cast<long>(n));
                sent_in_turn += n;
            }
        }
        for (const Packet& pk : out)
            send(pk);
        // Only this thread delivers, and stop() waits for it to end.
        if (sink)
            for (auto& m : messages)
                sink->deliver(std::move(m));
    }
}

HRESULT XPlaneSim::add_to_definition(DWORD define, std::string_view name, std::string_view unit,
                                     DWORD type, float epsilon) {
    if (!ClientBook<Binding>::takes(type))
        return E_FAIL;
    Binding b{upper_trimmed(name), units::find(unit), std::nullopt, {}};
    {
        std::lock_guard<std::mutex> g(mutex_);
        resolve(b);
        book_.add(define, std::move(b), type, epsilon);
        plan_subscriptions();
    }
    wake();
    return S_OK;
}

HRESULT XPlaneSim::clear_definition(DWORD define) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        book_.clear(define);
        plan_subscriptions();
    }
    wake();
    return S_OK;
}

HRESULT XPlaneSim::request_data(DWORD request, DWORD define, DWORD object, DWORD period,
                                DWORD flags) {
    std::lock_guard<std::mutex> g(mutex_);
    book_.request(request, define, object, period, flags);
    // The first message goes out once its values came, within kFirstValues.
    if (period != SIMCONNECT_PERIOD_NEVER)
        first_deadline_ = Clock::now() + kFirstValues;
    return S_OK;
}

HRESULT XPlaneSim::set_data(DWORD define, DWORD, const unsigned char* data, size_t size) {
    std::vector<Packet> out;
    {
        std::lock_guard<std::mutex> g(mutex_);
        book_.set_values(define, data, size, [&](const Entry& entry, double v) {
            const Binding& b = entry.binding;
            if (auto to = flightgear::value_to_write("X-Plane", b.name, b.row, b.asked, v, told_))
                if (auto p = dref(static_cast<float>(*to), b.row->paths.front()))
                    out.push_back(std::move(*p));
        });
    }
    for (const Packet& p : out)
        send(p);
    return S_OK;
}

std::unique_ptr<SimBackend> make_backend(const SimulatorSettings& settings) {
    Settings x;
    x.host = settings.host_given ? settings.host : std::string();
    x.port = settings.port_given ? settings.port : 49000;
    x.frame_rate = settings.frame_rate;
    return std::make_unique<XPlaneSim>(x);
}

}  // namespace simlink::xplane
