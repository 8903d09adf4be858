#pragma once
// The data message every simulator behind the client layer sends for a data request, built
// and read the same way whichever simulator produced the values.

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

}  // namespace simlink
