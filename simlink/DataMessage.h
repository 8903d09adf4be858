#pragma once
// The data message every simulator behind the client layer sends for a data request, built
// and read the same way whichever simulator produced the values.

#include <cmath>
#include <cstddef>
#include <vector>

#include "simlink/SimConnect.h"

namespace simlink {

// Bytes one value of a definition's data type takes in a data message; 0 for a type none of
// our simulators serves (the definition refuses it).
size_t data_value_size(DWORD type);

// One value of that type, as set data hands it over.
double read_data_value(const unsigned char* p, DWORD type);

// A SIMOBJECT_DATA message holding values[i] as types[i] (both the same length), in the
// layout the dispatch reads: a 40-byte header, then the values back to back.
std::vector<unsigned char> data_message(DWORD request, DWORD object, DWORD define, DWORD flags,
                                        const std::vector<DWORD>& types,
                                        const std::vector<double>& values);

// Whether a request's values go out now: always the first time and for a request without the
// changed flag; otherwise when a value moved by more than its entry's epsilon, or to or from NaN
// (a value that stays NaN, or stays the same infinity, has not changed).
// Entries hold each definition entry's epsilon.
template <class Entries>
bool data_due(bool sent, DWORD flags, const Entries& entries, const std::vector<double>& values,
              const std::vector<double>& last) {
    if (!sent || !(flags & SIMCONNECT_DATA_REQUEST_FLAG_CHANGED) || values.size() != last.size())
        return true;
    for (size_t i = 0; i < values.size(); ++i) {
        const double diff = std::fabs(values[i] - last[i]);
        if (diff > entries[i].epsilon)
            return true;
        if (std::isnan(diff) && values[i] != last[i] &&
            !(std::isnan(values[i]) && std::isnan(last[i])))
            return true;
    }
    return false;
}

// The data message for a definition's entries (each with its data type) and their values.
template <class Entries>
std::vector<unsigned char> data_message_of(DWORD request, DWORD object, DWORD define, DWORD flags,
                                           const Entries& entries,
                                           const std::vector<double>& values) {
    std::vector<DWORD> types;
    types.reserve(entries.size());
    for (const auto& e : entries)
        types.push_back(e.type);
    return data_message(request, object, define, flags, types, values);
}

}  // namespace simlink
