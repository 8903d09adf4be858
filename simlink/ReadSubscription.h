#pragma once
// The read subscription: data definition 0 holds the variables a panel switched on, in list
// order, the k-th reading into slot k, and request 0 asks for them every frame they change.
//
// Rebuilds come from the window thread (a user's renewal) and from each panel's receive thread
// (the renewal throttle); the list load clears it while it empties the records. One mutex holds
// each of these whole, so that definition 0, the records' slots and the slot counter always come
// from one rebuild and no rebuild subscribes records a load is emptying.

#include <cstdint>
#include <mutex>

#include "app/SharedList.h"
#include "simlink/SimConnectVars.h"

class ReadSubscription {
public:
    explicit ReadSubscription(const SharedList<SimConnectVars>& records) : records_(records) {}

    struct Renewal {
        int16_t subscribed = 0;                        // 0: nothing was subscribed
        SharedList<SimConnectVars>::Snapshot records;  // the list the rebuild subscribed
    };
    // Clears and rebuilds, under the lock.
    Renewal renew();

    // Clears the subscription and runs empty_records with the lock still held.
    template <class F>
    void clear_and(F empty_records) {
        std::lock_guard<std::mutex> g(mutex_);
        clear();
        empty_records();
    }

    // The two halves without the lock, for callers that hold it or run alone.
    void clear();
    int16_t rebuild();

private:
    const SharedList<SimConnectVars>& records_;
    std::mutex mutex_;
};
