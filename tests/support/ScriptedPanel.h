#pragma once
// A panel on a script and a clock of the test's own, for driving the panel rules (handshakes,
// the dispatcher) without a device and without waiting: time moves only when the code under test
// looks at the clock, sleeps, or waits in a read.
//
// Bytes reach the port in three ways, which a test may mix:
// - `pending`: already there when the code starts;
// - `replies[k]`: bursts the panel sends a given delay after the k-th write (0-based), i.e. its
//   answer to a frame;
// - a stream (`stream()`): input that comes in order on its own: `notify()` hands over the next
//   `burst` bytes at once (as a receive notification does), and one more comes every
//   `ms_per_byte` milliseconds of clock time (0: none between notifications).
// ReadByte waits as the real port does: up to the read timeout for the next byte, then throws
// SerialTimeout.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "panel/PanelLink.h"
#include "panel/Protocol.h"
#include "panel/SerialPort.h"

namespace test_support {

using Bytes = std::vector<uint8_t>;

class ScriptedClock : public panel::Clock {
public:
    // Every look at the clock costs per_look, so a loop that spins on the clock ends.
    explicit ScriptedClock(std::chrono::microseconds per_look) : per_look_(per_look) {}

    time_point now() override {
        t_ += per_look_;
        return t_;
    }
    void sleep_for(std::chrono::milliseconds d) override {
        sleeps.push_back(d);
        t_ += d;
    }
    // Time that passes while the port waits for a byte (not a sleep of the code under test).
    void advance(std::chrono::microseconds d) { t_ += d; }
    std::chrono::microseconds elapsed() const {
        return std::chrono::duration_cast<std::chrono::microseconds>(t_ - time_point{});
    }

    std::vector<std::chrono::milliseconds> sleeps;  // every sleep_for, in order

private:
    std::chrono::microseconds per_look_;
    time_point t_{};
};

// Bytes the panel sends delay_ms after the write they answer.
struct Burst {
    double delay_ms;
    Bytes bytes;
};

class ScriptedPort : public panel::BytePort {
public:
    explicit ScriptedPort(ScriptedClock& clock) : clock_(clock) {}

    // The stream of input (see above); data must outlive the port.
    void stream(const uint8_t* data, size_t size, int burst, int ms_per_byte) {
        stream_ = data;
        stream_size_ = size;
        burst_ = burst;
        ms_per_byte_ = ms_per_byte;
    }
    // A notification: the next burst of the stream arrives.
    void notify() {
        notified_ += static_cast<size_t>(burst_);
        arrive();
    }
    // Every byte of the stream has arrived and been taken or dropped.
    bool consumed() {
        arrive();
        return stream_next_ >= stream_size_ && pending.empty();
    }

    int BytesToRead() override {
        arrive();
        return static_cast<int>(pending.size());
    }
    int ReadByte() override {
        arrive();
        if (pending.empty()) {
            const auto next = next_arrival();
            const auto now = clock_.elapsed();
            if (next && *next <= now + read_timeout) {
                clock_.advance(*next - now);
                arrive();
            } else {
                clock_.advance(read_timeout);
                arrive();
                throw SerialTimeout("The operation has timed out.");
            }
        }
        const uint8_t b = pending.front();
        pending.pop_front();
        reads.push_back(b);
        return b;
    }
    void Read(uint8_t* buffer, int count) override {
        if (fail_bulk_read)
            throw SerialError("read failed");
        arrive();
        if (count < 0 || static_cast<size_t>(count) > pending.size()) {
            // The handshake promised to read only what it saw pending.
            std::fprintf(stderr, "ScriptedPort: Read of %d with %zu pending\n", count,
                         pending.size());
            std::abort();
        }
        std::copy_n(pending.begin(), count, buffer);
        reads.insert(reads.end(), pending.begin(), pending.begin() + count);
        pending.erase(pending.begin(), pending.begin() + count);
    }
    void Write(const uint8_t* buffer, int count) override {
        const int k = static_cast<int>(writes.size());
        if (fail_writes_from >= 0 && k >= fail_writes_from)
            throw SerialError("The port is closed.");
        writes.emplace_back(buffer, buffer + count);
        write_times.push_back(clock_.elapsed());
        const auto it = replies.find(k);
        if (it == replies.end())
            return;
        for (const Burst& b : it->second)
            for (uint8_t byte : b.bytes)
                scheduled_.emplace_back(
                    clock_.elapsed() + std::chrono::microseconds(std::llround(b.delay_ms * 1000)),
                    byte);
        std::stable_sort(scheduled_.begin(), scheduled_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    void DiscardInBuffer() override {
        arrive();
        pending.clear();
    }

    // The script.
    std::deque<uint8_t> pending;                // arrived, not yet read
    std::map<int, std::vector<Burst>> replies;  // by index of the write they answer
    int fail_writes_from = -1;                  // write index from which writes throw
    bool fail_bulk_read = false;                // Read throws SerialError
    std::chrono::microseconds read_timeout{
        std::chrono::milliseconds(panel::protocol::kPortTimeoutMs)};

    // What happened.
    Bytes reads;                                         // every byte taken, in order
    std::vector<Bytes> writes;                           // every write that went out
    std::vector<std::chrono::microseconds> write_times;  // clock time of each write

private:
    // Moves every byte that has arrived by now into pending.
    void arrive() {
        const auto now = clock_.elapsed();
        while (!scheduled_.empty() && scheduled_.front().first <= now) {
            pending.push_back(scheduled_.front().second);
            scheduled_.pop_front();
        }
        size_t due = notified_;
        if (ms_per_byte_ > 0)
            due += static_cast<size_t>(now / std::chrono::milliseconds(ms_per_byte_));
        due = std::min(due, stream_size_);
        while (stream_next_ < due)
            pending.push_back(stream_[stream_next_++]);
    }
    // When the next byte will arrive, if any will.
    std::optional<std::chrono::microseconds> next_arrival() const {
        std::optional<std::chrono::microseconds> next;
        if (!scheduled_.empty())
            next = scheduled_.front().first;
        if (ms_per_byte_ > 0 && stream_next_ < stream_size_) {
            const std::chrono::microseconds step = std::chrono::milliseconds(ms_per_byte_);
            const auto trickle = (clock_.elapsed() / step + 1) * step;
            if (!next || trickle < *next)
                next = trickle;
        }
        return next;
    }

    ScriptedClock& clock_;
    std::deque<std::pair<std::chrono::microseconds, uint8_t>> scheduled_;
    const uint8_t* stream_ = nullptr;
    size_t stream_size_ = 0, stream_next_ = 0, notified_ = 0;
    int burst_ = 0, ms_per_byte_ = 0;
};

}  // namespace test_support
