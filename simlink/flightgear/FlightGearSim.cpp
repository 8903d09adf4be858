#include "simlink/flightgear/FlightGearSim.h"

#include <QMetaObject>
#include <QThread>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/Console.h"
#include "simlink/DataMessage.h"
#include "simlink/NameText.h"
#include "simlink/flightgear/Link.h"
#include "simlink/flightgear/NetworkText.h"

namespace simlink::flightgear {

namespace {

// How long start() waits beyond the opening's own limit, by which the link has said up or down.
constexpr auto kOpenSpare = std::chrono::seconds(1);

std::string exec_json(const std::string& command,
                      const std::vector<std::pair<std::string, nlohmann::json>>& args) {
    nlohmann::json children = nlohmann::json::array();
    for (const auto& [k, v] : args)
        children.push_back({{"name", k}, {"value", v}});
    return nlohmann::json{{"command", "exec"}, {"fgcommand", command}, {"children", children}}
        .dump();
}

nlohmann::json literal(const std::string& s) {
    if (s == "true")
        return true;
    if (s == "false")
        return false;
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    if (end && *end == '\0' && !s.empty())
        return d;
    return s;
}

// The value a property is set to: a bool property takes true or false.
nlohmann::json property_value(double v, const std::string& unit) {
    const auto u = units::find(unit);
    if (u && u->code == units::Code::Bool)
        return v != 0;
    return v;
}

}  // namespace

FlightGearSim::FlightGearSim(Settings settings) : settings_(std::move(settings)) {}

FlightGearSim::~FlightGearSim() {
    stop();
}

bool FlightGearSim::start(MessageSink& sink) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        sink_ = &sink;
    }
    {
        std::lock_guard<std::mutex> g(start_mutex_);
        start_state_ = 0;
    }
    sync_due_ = false;  // one posted to a link that stopped never ran
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName("flightgear link");
    const QString url = QStringLiteral("ws://%1:%2/PropertyListener")
                            .arg(QString::fromStdString(settings_.host))
                            .arg(settings_.port);
    auto* link = new Link(*this, url);
    link->moveToThread(thread_.get());
    QObject::connect(thread_.get(), &QThread::finished, link, &QObject::deleteLater);
    {
        std::lock_guard<std::mutex> g(link_mutex_);
        link_ = link;
    }
    thread_->start();
    QMetaObject::invokeMethod(link, &Link::open, Qt::QueuedConnection);

    std::unique_lock<std::mutex> g(start_mutex_);
    start_cv_.wait_for(g, settings_.open_limit + kOpenSpare, [&] { return start_state_ != 0; });
    const bool up = start_state_ == 1;
    g.unlock();
    if (!up) {
        // Users start programs in any order: the session stays open and the link keeps trying
        // (as after a loss), so FlightGear started later is found without a click. What the
        // client asks meanwhile waits in the book and goes out once FlightGear answers.
        std::lock_guard<std::mutex> lock(mutex_);
        waited_ = true;
        console::write("Waiting for the simulator: FlightGear at ", settings_.host, ":",
                       settings_.port);
    }
    return true;
}

void FlightGearSim::stop() {
    Link* link;
    {
        std::lock_guard<std::mutex> g(link_mutex_);
        link = std::exchange(link_, nullptr);
    }
    if (thread_) {
        if (link)
            QMetaObject::invokeMethod(link, &Link::close, Qt::BlockingQueuedConnection);
        thread_->quit();
        thread_->wait();
        thread_.reset();
    }
    std::lock_guard<std::mutex> g(mutex_);
    sink_ = nullptr;
    link_up_ = false;
}

bool FlightGearSim::link_up() const {
    std::lock_guard<std::mutex> g(mutex_);
    return link_up_;
}

std::string FlightGearSim::aircraft() const {
    std::lock_guard<std::mutex> g(mutex_);
    return aircraft_;
}

size_t FlightGearSim::held_values() const {
    std::lock_guard<std::mutex> g(mutex_);
    return values_.size();
}

void FlightGearSim::send(std::string json) {
    std::lock_guard<std::mutex> g(link_mutex_);
    if (!link_)
        return;
    Link* link = link_;
    QMetaObject::invokeMethod(
        link, [link, s = QString::fromStdString(json)] { link->send(s); }, Qt::QueuedConnection);
}

void FlightGearSim::sync_listeners() {
    if (sync_due_.exchange(true))
        return;  // the one on its way reads the definitions as they are when it runs
    std::lock_guard<std::mutex> g(link_mutex_);
    if (!link_) {
        sync_due_ = false;
        return;
    }
    Link* link = link_;
    QMetaObject::invokeMethod(
        link,
        [this, link] {
            sync_due_ = false;
            std::vector<std::string> paths;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                paths = watched_paths();
            }
            link->watch_only(paths);
        },
        Qt::QueuedConnection);
}

void FlightGearSim::load_map(const std::string& aircraft) {
    map_ = load_maps(
        "FlightGear", settings_.map_dir, aircraft,
        [](std::string_view text, const std::string& file, PropertyMap& into,
           std::vector<std::string>& problems) { parse_map(text, file, into, problems); });
}

void FlightGearSim::resolve(Binding& e) {
    e.row = find_var(map_, e.name);
    // Values come back under FlightGear's own spelling of the path.
    if (e.row)
        for (std::string& p : e.row->paths)
            p = canonical_path(p);
    if (!e.row || e.row->status == Status::None)
        tell_no_counterpart("FlightGear", e.name, e.row ? e.row->note : std::string(), "it reads 0",
                            told_);
}

void FlightGearSim::resolve_all() {
    book_.for_each_entry([this](Entry& e) { resolve(e.binding); });
}

void FlightGearSim::keep_only_watched() {
    values_.keep_only(watched_paths());
    book_.for_each_entry([this](Entry& e) { take_slots(e.binding); });
}

void FlightGearSim::take_slots(Binding& b) {
    b.first_slot = PropertyValues::kNone;
    b.more_slots.clear();
    if (!b.row || b.row->status == Status::None)
        return;
    for (const std::string& p : b.row->paths) {
        const uint32_t s = values_.slot(p);
        if (b.first_slot == PropertyValues::kNone)
            b.first_slot = s;
        else
            b.more_slots.push_back(s);
    }
}

std::vector<std::string> FlightGearSim::watched_paths() const {
    std::vector<std::string> out;
    book_.for_each_entry([&](const Entry& e) {
        if (e.binding.row && e.binding.row->status != Status::None)
            out.insert(out.end(), e.binding.row->paths.begin(), e.binding.row->paths.end());
    });
    return out;
}

double FlightGearSim::value_of(const Binding& e) const {
    if (!e.row || e.row->status == Status::None)
        return 0;
    scratch_.clear();
    if (e.first_slot != PropertyValues::kNone)
        scratch_.push_back(values_.value(e.first_slot));
    for (const uint32_t s : e.more_slots)
        scratch_.push_back(values_.value(s));
    const double own = read_row(*e.row, scratch_);
    // A unit that is unknown or does not fit gets the property's own unit, as the embedded
    // simulator gives its native unit.
    if (e.asked && e.asked->code == units::Code::Bool)
        return own != 0 ? 1 : 0;  // a light's supply voltage reads as on or off
    if (e.asked && units::compatible(e.row->unit.dim, e.asked->dim))
        return units::convert(own, e.row->unit, *e.asked);
    return own;
}

void FlightGearSim::collect(std::vector<std::vector<unsigned char>>& out) {
    // Every request reads the values of each frame, whatever its period.
    book_.collect([](const auto&) { return true; },
                  [this](const Entry& e) { return value_of(e.binding); }, out);
}

void FlightGearSim::on_frame_read(std::span<const std::pair<std::string, double>> values) {
    std::vector<std::vector<unsigned char>> out;
    MessageSink* sink;
    {
        std::lock_guard<std::mutex> g(mutex_);
        for (const auto& [path, value] : values)
            values_.store(path, value);
        if (!sink_ || !link_up_)
            return;
        collect(out);
        sink = sink_;
    }
    // Only the link thread delivers, and stop() waits for it to end.
    for (auto& m : out)
        sink->deliver(std::move(m));
}

void FlightGearSim::on_link(bool up, const std::string& aircraft) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        const bool was_up = link_up_;
        link_up_ = up;
        if (up) {
            aircraft_ = aircraft;
            load_map(aircraft);
            resolve_all();
            keep_only_watched();
            // FlightGear may have restarted with other values: every request sends afresh.
            book_.send_afresh();
            if (was_started_)
                console::write("FlightGear link back: ", settings_.host, ":", settings_.port, " ",
                               aircraft);
            else if (waited_)
                console::write("Simulator connected: FlightGear at ", settings_.host, ":",
                               settings_.port, " ", aircraft);
            was_started_ = true;
        } else if (was_up) {
            console::write("FlightGear link lost: ", settings_.host, ":", settings_.port,
                           ", trying again");
        }
    }
    {
        std::lock_guard<std::mutex> g(start_mutex_);
        if (start_state_ == 0)
            start_state_ = up ? 1 : -1;
    }
    start_cv_.notify_all();
    if (up) {
        sync_listeners();
        on_frame_read();
    }
}

HRESULT FlightGearSim::add_to_definition(DWORD define, std::string_view name, std::string_view unit,
                                         DWORD type, float epsilon) {
    if (!book_.takes(type))
        return E_FAIL;
    Binding b{upper_trimmed(name), units::find(unit), std::nullopt, PropertyValues::kNone, {}};
    {
        std::lock_guard<std::mutex> g(mutex_);
        resolve(b);
        take_slots(b);
        book_.add(define, std::move(b), type, epsilon);
    }
    sync_listeners();
    return S_OK;
}

HRESULT FlightGearSim::clear_definition(DWORD define) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        book_.clear(define);
        keep_only_watched();
    }
    sync_listeners();
    return S_OK;
}

HRESULT FlightGearSim::request_data(DWORD request, DWORD define, DWORD object, DWORD period,
                                    DWORD flags) {
    {
        std::lock_guard<std::mutex> g(mutex_);
        book_.request(request, define, object, period, flags);
        if (period == SIMCONNECT_PERIOD_NEVER)
            return S_OK;
    }
    // The first message goes out with the values known now; the listeners bring the rest.
    std::lock_guard<std::mutex> g(link_mutex_);
    if (link_) {
        Link* link = link_;
        QMetaObject::invokeMethod(
            link, [this] { on_frame_read(); }, Qt::QueuedConnection);
    }
    return S_OK;
}

HRESULT FlightGearSim::set_data(DWORD define, DWORD, const unsigned char* data, size_t size) {
    std::vector<std::string> out;
    {
        std::lock_guard<std::mutex> g(mutex_);
        book_.set_values(define, data, size, [&](const Entry& entry, double v) {
            const Binding& e = entry.binding;
            if (auto to = value_to_write("FlightGear", e.name, e.row, e.asked, v, told_))
                out.push_back(nlohmann::json{{"command", "set"},
                                             {"node", e.row->paths.front()},
                                             {"value", property_value(*to, e.row->unit_name)}}
                                  .dump());
        });
    }
    for (std::string& s : out)
        send(std::move(s));
    return S_OK;
}

HRESULT FlightGearSim::map_event(DWORD client_event, std::string_view name) {
    std::lock_guard<std::mutex> g(mutex_);
    book_.map_event(client_event, upper_trimmed(name));
    return S_OK;
}

HRESULT FlightGearSim::transmit_event(DWORD, DWORD client_event, DWORD data) {
    std::string json;
    {
        std::lock_guard<std::mutex> g(mutex_);
        const std::string* name = book_.event(client_event);
        const auto row = name ? event_to_fire("FlightGear", map_, *name, told_) : std::nullopt;
        if (!row)
            return S_OK;
        using P = std::pair<std::string, nlohmann::json>;
        switch (row->action) {
            case Action::Set:
                json = nlohmann::json{{"command", "set"},
                                      {"node", row->path},
                                      {"value",
                                       property_value(event_value(*row, data), row->target_unit)}}
                           .dump();
                break;
            case Action::Assign:
                json =
                    nlohmann::json{
                        {"command", "set"}, {"node", row->path}, {"value", literal(row->value)}}
                        .dump();
                break;
            case Action::Toggle:
                json = exec_json("property-toggle", {P{"property", row->path}});
                break;
            case Action::Adjust:
            case Action::Multiply: {
                const bool adjust = row->action == Action::Adjust;
                std::vector<P> args{P{"property", row->path},
                                    P{adjust ? "step" : "factor", row->step}};
                if (row->bounded) {
                    args.emplace_back("min", row->min);
                    args.emplace_back("max", row->max);
                }
                if (row->wrap)
                    args.emplace_back("wrap", true);
                json = exec_json(adjust ? "property-adjust" : "property-multiply", args);
                break;
            }
            case Action::FgCommand: {
                std::vector<P> args;
                for (const auto& [k, v] : row->args)
                    args.emplace_back(k, literal(v));
                json = exec_json(row->command, args);
                break;
            }
            case Action::Nasal:
                json = exec_json(
                    "nasal",
                    {P{"script", "var data = " + std::to_string(static_cast<int32_t>(data)) + "; " +
                                     row->code}});
                break;
            case Action::None:
                return S_OK;
        }
    }
    send(std::move(json));
    return S_OK;
}

std::unique_ptr<SimBackend> make_backend(const SimulatorSettings& settings) {
    Settings fg;
    fg.host = settings.host;
    fg.port = settings.port;
    return std::make_unique<FlightGearSim>(fg);
}

}  // namespace simlink::flightgear
