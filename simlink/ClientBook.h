#pragma once
// The client book every simulator keeps behind the client functions: data definitions (entries
// in order, each with its data type and epsilon), data requests and the names client events are
// mapped to, and the data messages a request is due to send. A backend keeps one and adds only
// what is its own: Binding, what an entry reads in that simulator (an aircraft variable, a
// property path), and how a value is read or written through it.
//
// The book holds no lock: the backend guards it with its own, and hands the messages it collects
// to its sink after letting that lock go.

#include <cmath>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "simlink/DataMessage.h"
#include "simlink/SimConnect.h"

namespace simlink {

// Periods beside NEVER and SIM_FRAME that a request may ask for.
inline constexpr DWORD kPeriodOnce = 1, kPeriodVisualFrame = 2, kPeriodSecond = 4;

template <class Binding>
class ClientBook {
public:
    struct Entry {
        Binding binding;
        DWORD type;
        float epsilon;  // finite and not negative
    };
    struct Request {
        DWORD define = 0, object = 0, period = 0, flags = 0;
        bool sent = false;
        std::vector<double> last;  // the values of the last message, in definition order
    };
    using Entries = std::vector<Entry>;
    using Message = std::vector<unsigned char>;

    // Whether a definition can hold values of this data type; the client call answers E_FAIL
    // when it cannot.
    static bool takes(DWORD type) { return data_value_size(type) != 0; }

    // Adds an entry (takes(type) checked first); a NaN or infinite epsilon counts as 0.
    Entry& add(DWORD define, Binding binding, DWORD type, float epsilon) {
        Entries& d = definitions_[define];
        d.push_back(
            Entry{std::move(binding), type, std::isfinite(epsilon) ? std::fabs(epsilon) : 0});
        return d.back();
    }
    void clear(DWORD define) { definitions_.erase(define); }

    // Period NEVER ends a request; a request with the same number replaces the earlier one and
    // starts afresh.
    void request(DWORD request, DWORD define, DWORD object, DWORD period, DWORD flags) {
        if (period == SIMCONNECT_PERIOD_NEVER) {
            requests_.erase(request);
            return;
        }
        Request& r = requests_[request];
        r = Request{};
        r.define = define;
        r.object = object;
        r.period = period;
        r.flags = flags;
    }
    // Whether any request is active (a simulator with none has nothing to send).
    bool has_requests() const { return !requests_.empty(); }
    // Every request sends its values again at its next turn, changed or not (the simulator
    // came back and may hold other values).
    void send_afresh() {
        for (auto& [id, r] : requests_)
            r.sent = false;
    }

    void map_event(DWORD client_event, std::string name) {
        events_[client_event] = std::move(name);
    }
    // The name a client event is mapped to; null when none.
    const std::string* event(DWORD client_event) const {
        auto it = events_.find(client_event);
        return it == events_.end() ? nullptr : &it->second;
    }

    const Entries* definition(DWORD define) const {
        auto d = definitions_.find(define);
        return d == definitions_.end() ? nullptr : &d->second;
    }
    size_t definition_size(DWORD define) const {
        const Entries* d = definition(define);
        return d ? d->size() : 0;
    }
    template <class F>
    void for_each_entry(F f) {
        for (auto& [define, entries] : definitions_)
            for (Entry& e : entries)
                f(e);
    }
    template <class F>
    void for_each_entry(F f) const {
        for (const auto& [define, entries] : definitions_)
            for (const Entry& e : entries)
                f(e);
    }

    // Set data: the entries of a definition take their values from the block in order; what
    // does not fit the block is left alone. write(entry, value) stores one.
    template <class Write>
    void set_values(DWORD define, const unsigned char* data, size_t size, Write write) const {
        const Entries* d = definition(define);
        if (!d)
            return;
        size_t at = 0;
        for (const Entry& e : *d) {
            const size_t n = data_value_size(e.type);
            if (at + n > size)
                break;
            write(e, read_data_value(data + at, e.type));
            at += n;
        }
    }

    // One turn of the simulator: every request due(request) reads its entries' values through
    // value_of(entry) and sends a data message when data_due says so. A request for one
    // message ends after its turn.
    template <class Due, class ValueOf>
    void collect(Due due, ValueOf value_of, std::vector<Message>& out) {
        static const Entries kNone;
        for (auto it = requests_.begin(); it != requests_.end();) {
            Request& r = it->second;
            if (!due(r)) {
                ++it;
                continue;
            }
            const Entries* d = definition(r.define);
            const Entries& entries = d ? *d : kNone;
            std::vector<double> values;
            values.reserve(entries.size());
            for (const Entry& e : entries)
                values.push_back(value_of(e));
            if (data_due(r.sent, r.flags, entries, values, r.last)) {
                out.push_back(
                    data_message_of(it->first, r.object, r.define, r.flags, entries, values));
                r.last = std::move(values);
                r.sent = true;
            }
            if (r.period == kPeriodOnce)
                it = requests_.erase(it);
            else
                ++it;
        }
    }

private:
    std::map<DWORD, Entries> definitions_;
    std::map<DWORD, Request> requests_;
    std::map<DWORD, std::string> events_;
};

}  // namespace simlink
