#pragma once
// A stand-in for FlightGear's /PropertyListener for frames the real FlightGear never sends: huge
// messages, floods of properties nobody asked for, a hostile aircraft name, silence. It runs on a
// thread of its own with its own event loop; the test talks to it through a mutex that the loop
// looks at every 2 ms rather than through queued calls, whose locking inside Qt ThreadSanitizer
// cannot see.

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace fg_test {

class StandInServer {
public:
    // port 0: one the kernel picks.
    explicit StandInServer(std::string aircraft = "stand-in", int port = 0)
        : aircraft_(std::move(aircraft)), want_port_(port) {
        thread_.reset(QThread::create([this] { run(); }));
        thread_->start();
        std::unique_lock<std::mutex> g(m_);
        cv_.wait(g, [&] { return port_ != 0; });
    }
    ~StandInServer() {
        {
            std::lock_guard<std::mutex> g(m_);
            stop_ = true;
            frozen_ = false;
        }
        cv_.notify_all();
        thread_->wait();
    }
    int port() {
        std::lock_guard<std::mutex> g(m_);
        return port_;
    }
    int connections() {
        std::lock_guard<std::mutex> g(m_);
        return connections_;
    }
    std::vector<std::string> received() {
        std::lock_guard<std::mutex> g(m_);
        return received_;
    }
    // Returns once the stand-in has written them all to the current connection.
    void send(std::vector<std::string> messages) {
        std::unique_lock<std::mutex> g(m_);
        outbox_ = std::move(messages);
        cv_.wait(g, [&] { return outbox_.empty(); });
    }
    // Frozen, its event loop stands still: it reads nothing, sends nothing and answers no ping,
    // while the kernel keeps the TCP connection open.
    void freeze(bool on) {
        {
            std::lock_guard<std::mutex> g(m_);
            frozen_ = on;
        }
        cv_.notify_all();
    }
    template <typename P>
    bool wait_for(P pred, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (pred())
                return true;
            QThread::msleep(10);
        }
        return pred();
    }

private:
    void run() {
        QEventLoop loop;
        QWebSocketServer server("fg", QWebSocketServer::NonSecureMode);
        server.listen(QHostAddress::LocalHost, static_cast<quint16>(want_port_));
        std::unique_ptr<QWebSocket> client;
        QObject::connect(&server, &QWebSocketServer::newConnection, &loop, [&] {
            client.reset(server.nextPendingConnection());
            {
                std::lock_guard<std::mutex> g(m_);
                ++connections_;
            }
            QObject::connect(client.get(), &QWebSocket::textMessageReceived, &loop,
                             [&](const QString& t) {
                                 std::lock_guard<std::mutex> g(m_);
                                 received_.push_back(t.toStdString());
                                 const auto j = nlohmann::json::parse(received_.back());
                                 if (j.value("node", "") == "/sim/aircraft")
                                     client->sendTextMessage(QString::fromStdString(nlohmann::json{
                                         {"path", "/sim/aircraft"},
                                         {"value", aircraft_}}.dump()));
                             });
        });
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            std::unique_lock<std::mutex> g(m_);
            cv_.wait(g, [&] { return !frozen_; });
            if (stop_)
                loop.quit();
            if (!outbox_.empty() && client) {
                for (const auto& m : outbox_)
                    client->sendTextMessage(QString::fromStdString(m));
                client->flush();
                outbox_.clear();
                cv_.notify_all();
            }
        });
        check.start(2);
        {
            std::lock_guard<std::mutex> g(m_);
            port_ = server.serverPort();
        }
        cv_.notify_all();
        loop.exec();
        client.reset();
    }

    const std::string aircraft_;
    const int want_port_;
    std::unique_ptr<QThread> thread_;
    std::mutex m_;  // guards the fields below
    std::condition_variable cv_;
    int port_ = 0;
    int connections_ = 0;
    bool stop_ = false, frozen_ = false;
    std::vector<std::string> outbox_, received_;
};

}  // namespace fg_test
