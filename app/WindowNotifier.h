#pragma once
// The window handle given to the simulator library. The library posts from its own threads and
// may do so after the window is gone, so the post goes through this relay, which lives for the
// whole process and forgets the window when the window is destroyed.

#include <QEvent>
#include <atomic>
#include <mutex>

#include "simlink/SimConnect.h"

class QObject;

class WindowNotifier final : public NotifyTarget {
public:
    // The event a posted message becomes on the window's thread; its message number travels in
    // a SimMessageEvent.
    static QEvent::Type eventType();

    static WindowNotifier& instance();
    void attach(QObject* window);
    void detach();
    void post_message(DWORD message) override;

private:
    std::mutex mutex_;  // guards window_
    QObject* window_ = nullptr;
};

// Made on the poster's thread and read on the window's: Qt's event queue hands it over under a
// lock ThreadSanitizer cannot see (it is inside Qt), so the message number is handed over through
// an atomic, which it does see.
class SimMessageEvent : public QEvent {
public:
    explicit SimMessageEvent(DWORD m) : QEvent(WindowNotifier::eventType()) {
        message_.store(m, std::memory_order_release);
    }
    DWORD message() const { return message_.load(std::memory_order_acquire); }

private:
    std::atomic<DWORD> message_{0};
};
