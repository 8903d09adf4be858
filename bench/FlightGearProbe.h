#pragma once
// What the FlightGear benchmark needs from FlightGear's side, with nothing of Tarnwell's on the
// way: Nasal run inside FlightGear and string properties read back over its HTTP server (curl),
// a reference WebSocket listener on a thread of its own that stamps each message as it
// arrives, and the wall clock that FlightGear's systime() reads.

#include <unistd.h>

#include <QMetaObject>
#include <QThread>
#include <QWebSocket>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/flightgear/FlightGearHttp.h"

namespace fgprobe {

// Wall-clock seconds (CLOCK_REALTIME, the clock Nasal's systime() reads) less a base taken
// at start, so that a double keeps microseconds.
inline long double& clock_base() {
    static long double base = std::floor(
        std::chrono::duration<long double>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    return base;
}
inline double now_s() {
    const long double t =
        std::chrono::duration<long double>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return static_cast<double>(t - clock_base());
}
// A systime() stamp as Nasal prints it ("%.6f"), on the same base.
inline double stamp_s(const std::string& text) {
    return static_cast<double>(std::strtold(text.c_str(), nullptr) - clock_base());
}

using fg_http::nasal;

// A property's text as FlightGear holds it ("" when missing).
inline std::string text(const std::string& path) {
    const auto j =
        nlohmann::json::parse(fg_http::run("curl -g -s -m 10 'http://127.0.0.1:" + fg_http::port() +
                                           "/json" + path + "'"),
                              nullptr, false);
    if (j.is_discarded() || !j.contains("value"))
        return {};
    return j["value"].is_string() ? j["value"].get<std::string>() : j["value"].dump();
}

// Space-separated words of a text.
inline std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// A WebSocket on FlightGear's /PropertyListener on a thread of its own with its own event loop:
// once connected it adds a listener on each path, then hands every message's text to on_text on
// that thread.
class ListenerThread {
public:
    ListenerThread(int port, std::vector<std::string> paths,
                   std::function<void(const QString&)> on_text)
        : on_text_(std::move(on_text)) {
        thread_.start();
        ctx_ = new QObject;
        ctx_->moveToThread(&thread_);
        QObject::connect(&thread_, &QThread::finished, ctx_, &QObject::deleteLater);
        QMetaObject::invokeMethod(
            ctx_,
            [this, port, paths = std::move(paths)] {
                auto* s = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, ctx_);
                QObject::connect(s, &QWebSocket::connected, ctx_, [this, s, paths] {
                    for (const auto& p : paths)
                        s->sendTextMessage(QString::fromStdString(
                            nlohmann::json{{"command", "addListener"}, {"node", p}}.dump()));
                    up_ = true;
                });
                QObject::connect(s, &QWebSocket::textMessageReceived, ctx_,
                                 [this](const QString& t) { on_text_(t); });
                s->open(QUrl(QString("ws://127.0.0.1:%1/PropertyListener").arg(port)));
            },
            Qt::QueuedConnection);
    }
    ~ListenerThread() {
        thread_.quit();
        thread_.wait();
    }
    // True once connected and the listeners are asked for.
    bool up() const { return up_; }

private:
    std::function<void(const QString&)> on_text_;
    QThread thread_;
    QObject* ctx_ = nullptr;
    std::atomic<bool> up_{false};
};

// A plain WebSocket client on FlightGear's /PropertyListener recording every message with its
// arrival time: where a change is on the wire, as near as a client can see it.
class Reference {
public:
    struct Message {
        double at;  // now_s() on arrival
        std::string path;
        double value;
        double ts;  // FlightGear's /sim/time/elapsed-sec when it wrote the message
    };

    Reference(int port, std::vector<std::string> paths)
        : socket_(std::make_unique<ListenerThread>(port, std::move(paths),
                                                   [this](const QString& t) { on_text(t); })) {
        for (int i = 0; i < 500 && !socket_->up(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    bool up() const { return socket_->up(); }
    std::vector<Message> messages() {
        std::lock_guard<std::mutex> g(mutex_);
        return messages_;
    }
    void clear() {
        std::lock_guard<std::mutex> g(mutex_);
        messages_.clear();
    }

private:
    void on_text(const QString& t) {
        const double at = now_s();
        const auto j = nlohmann::json::parse(t.toStdString(), nullptr, false);
        if (j.is_discarded() || !j.contains("path"))
            return;
        Message m{at, j["path"].get<std::string>(), 0, 0};
        if (j.contains("value"))
            m.value = j["value"].is_number() ? j["value"].get<double>()
                                             : std::atof(j["value"].dump().c_str());
        if (j.contains("ts") && j["ts"].is_number())
            m.ts = j["ts"].get<double>();
        std::lock_guard<std::mutex> g(mutex_);
        messages_.push_back(std::move(m));
    }

    std::mutex mutex_;
    std::vector<Message> messages_;
    // Last, so that it ends (and stops calling on_text) before the messages go.
    std::unique_ptr<ListenerThread> socket_;
};

}  // namespace fgprobe
