#pragma once
// Inside of the client layer (SimConnect.cpp), shared with its test hooks: the connection to the
// simulator opened by SimConnect_Open (its backend and message queue).
//
// Locks: registry_mutex() guards the current connection and its handle; each Connection's mutex
// guards its queue. None is held while
// the window is notified, a dispatch callback runs, or a backend is called.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "simlink/SimBackend.h"

namespace simlink::client {

class Connection final : public MessageSink {
public:
    Connection(std::unique_ptr<SimBackend> backend, HWND target, DWORD notify_message);

    // Queues a message and notifies the window unless a notification is already on its way.
    void deliver(std::vector<unsigned char> message) override;

    struct Message {
        std::vector<unsigned char> bytes;  // padded, so a reader of the header never overruns
        DWORD size;
    };
    using Batch = std::vector<Message>;
    // Takes every waiting message; a message queued after this is notified afresh. Hand the
    // batch back with recycle() once its messages are read: the queue then reuses its storage,
    // so a dispatch in a steady stream of messages allocates nothing.
    Batch take();
    void recycle(Batch batch);

    // Stops the backend and waits for notifications in flight; nothing is queued afterwards.
    void close();

    SimBackend& backend() { return *backend_; }

private:
    std::unique_ptr<SimBackend> backend_;
    const HWND target_;
    const DWORD notify_message_;

    std::mutex mutex_;  // guards the fields below
    std::condition_variable idle_;
    Batch queue_;
    Batch spare_;            // storage handed back by the last dispatch, empty
    bool notified_ = false;  // a notification was posted and no dispatch has taken the queue
    int posting_ = 0;        // notifications being posted right now
    bool closed_ = false;
};

struct Registry {
    std::shared_ptr<Connection> connection;
    HANDLE handle = nullptr;
    uintptr_t generation = 0;

    // The connection ends with the process: its backend is stopped here, before the statics it
    // delivers through are destroyed.
    ~Registry();
};

std::mutex& registry_mutex();
Registry& registry();  // registry_mutex() held

std::shared_ptr<Connection> current_connection();

}  // namespace simlink::client
