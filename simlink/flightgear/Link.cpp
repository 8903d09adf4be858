#include "simlink/flightgear/Link.h"

#include <QAbstractEventDispatcher>
#include <cmath>
#include <nlohmann/json.hpp>

#include "simlink/flightgear/FlightGearSim.h"
#include "simlink/flightgear/PropertyMessage.h"
#include "simlink/flightgear/QuickAck.h"

namespace simlink::flightgear {

namespace {

// How long to wait before opening the socket again after FlightGear went away.
constexpr int kRetryMs = 500;
// The largest message and frame read. FlightGear's messages hold one property each and are far
// smaller; a larger one drops the link rather than grow memory without bound (Qt's own limit
// is 2 GiB).
constexpr quint64 kMaxMessageBytes = 1 << 20;

}  // namespace

Link::Link(FlightGearSim& owner, QString url)
    : owner_(owner),
      url_(std::move(url)),
      socket_(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this)),
      retry_(new QTimer(this)),
      opening_(new QTimer(this)),
      watchdog_(new QTimer(this)) {
    retry_->setSingleShot(true);
    retry_->setInterval(kRetryMs);
    connect(retry_, &QTimer::timeout, this, &Link::open);
    socket_->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
    socket_->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
    opening_->setSingleShot(true);
    opening_->setInterval(static_cast<int>(owner_.settings_.open_limit.count()));
    connect(opening_, &QTimer::timeout, this, &Link::give_up);
    // The watchdog looks four times within the silence limit.
    watchdog_->setInterval(static_cast<int>(owner_.settings_.silence_limit.count() / 4));
    connect(watchdog_, &QTimer::timeout, this, &Link::check_silence);
    connect(socket_, &QWebSocket::pong, this, [this] { heard_.start(); });
    connect(socket_, &QWebSocket::binaryMessageReceived, this, [this] { heard_.start(); });
    connect(socket_, &QWebSocket::connected, this, &Link::on_connected);
    connect(socket_, &QWebSocket::disconnected, this, &Link::on_disconnected);
    connect(socket_, &QWebSocket::textMessageReceived, this, &Link::on_text);
    connect(socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] {
        if (socket_->state() == QAbstractSocket::UnconnectedState)
            on_disconnected();
    });
}

void Link::open() {
    if (closing_)
        return;
    // The values of a burst are handed over once Qt has read all the socket held, which is when
    // this thread's event loop is about to wait again: a call, not an event posted each frame.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &Link::flush,
                Qt::UniqueConnection);
    opening_->start();
    socket_->open(QUrl(url_));
}

void Link::close() {
    closing_ = true;
    retry_->stop();
    opening_->stop();
    watchdog_->stop();
    socket_->abort();
}

void Link::give_up() {
    // Nothing came back in time: the link-lost path, and a new try.
    watchdog_->stop();
    opening_->stop();
    socket_->abort();
    on_disconnected();
}

void Link::check_silence() {
    const qint64 quiet = heard_.elapsed();
    if (quiet >= owner_.settings_.silence_limit.count()) {
        give_up();
        return;
    }
    // Ask, so that a quiet FlightGear is heard: it answers a ping, and a get in its next frame.
    if (quiet >= watchdog_->interval()) {
        socket_->ping();
        send(QStringLiteral(R"({"command":"get","node":"/sim/aircraft"})"));
    }
}

void Link::on_connected() {
    opening_->stop();
    heard_.start();
    watchdog_->start();
    watched_.clear();
    tcp_fd_ = find_tcp_socket(socket_->localPort(), socket_->peerPort());
    // The link counts as up once FlightGear answers, which also names the aircraft.
    send(QStringLiteral(R"({"command":"get","node":"/sim/aircraft"})"));
}

void Link::on_disconnected() {
    // Also reached for an open that failed; the owner tells a lost link from a refused one.
    // A link closed on purpose is not lost.
    tcp_fd_ = -1;
    opening_->stop();
    watchdog_->stop();
    if (closing_)
        return;
    up_ = false;
    owner_.on_link(false, {});
    if (!closing_ && !retry_->isActive())
        retry_->start();
}

void Link::watch_only(const std::vector<std::string>& paths) {
    if (!up_)
        return;
    const std::set<std::string> wanted(paths.begin(), paths.end());
    for (const std::string& p : wanted) {
        if (watched_.count(p))
            continue;
        // A listener sends only later changes: the get brings the value it has now.
        const nlohmann::json add = {{"command", "addListener"}, {"node", p}};
        const nlohmann::json get = {{"command", "get"}, {"node", p}};
        send(QString::fromStdString(add.dump()));
        send(QString::fromStdString(get.dump()));
    }
    // A property nobody reads any more would cost a message every frame it changes.
    for (const std::string& p : watched_)
        if (!wanted.count(p))
            send(QString::fromStdString(
                nlohmann::json{{"command", "removeListener"}, {"node", p}}.dump()));
    watched_ = wanted;
}

void Link::send(const QString& json) {
    if (socket_->state() == QAbstractSocket::ConnectedState)
        socket_->sendTextMessage(json);
}

void Link::on_text(const QString& text) {
    if (!flush_due_)
        heard_.start();  // once a burst is enough for the watchdog
    double value = 0, ts = 0;
    if (!read_property_message(QStringView(text), path_, value, &ts))
        return;
    if (!up_ && path_ == "/sim/aircraft") {
        const QByteArray raw = text.toUtf8();
        const auto j = nlohmann::json::parse(raw.constBegin(), raw.constEnd(), nullptr, false);
        std::string aircraft;
        if (!j.is_discarded() && j.contains("value") && j["value"].is_string())
            aircraft = j["value"].get<std::string>();
        up_ = true;
        owner_.on_link(true, aircraft);
        return;
    }
    // FlightGear stamps every message with its frame's time. A later stamp while the values of
    // an earlier frame still wait for the flush means this thread fell behind and is reading two
    // frames in one go: that frame's messages are built now, before its values are overwritten,
    // so that no frame is folded into the next. The flush still due builds this one's.
    if (flush_due_ && ts != frame_ts_ && !std::isnan(ts) && !std::isnan(frame_ts_))
        hand_over();
    frame_ts_ = ts;
    // The frame's values wait here and reach the owner in one go, under one lock. The slots
    // keep their strings, so a steady stream allocates nothing.
    if (pending_count_ == pending_.size())
        pending_.emplace_back();
    pending_[pending_count_].first.swap(path_);
    pending_[pending_count_].second = value;
    ++pending_count_;
    if (!flush_due_) {
        // A burst came in (Qt has read what the socket held): acknowledge it now, so that
        // FlightGear sends the next frame as soon as it is made instead of holding it until
        // the kernel's delayed acknowledgement.
        acknowledge_now(tcp_fd_);
        // The values of one frame come in one burst: build the messages after reading it all.
        flush_due_ = true;
    }
}

void Link::hand_over() {
    owner_.on_frame_read(std::span(pending_.data(), pending_count_));
    pending_count_ = 0;
}

void Link::flush() {
    if (!flush_due_)
        return;
    flush_due_ = false;
    hand_over();
}

}  // namespace simlink::flightgear
