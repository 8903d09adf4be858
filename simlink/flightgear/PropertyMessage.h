#pragma once
// One listener message of FlightGear's /PropertyListener, read into path, number and frame time.
// FlightGear writes thousands a second, each a flat object such as
//   {"path":"/position/altitude-ft","name":"altitude-ft","index":0,"value":2500.5,
//    "type":"double","ts":1234.5}
// which a small reader takes straight from Qt's UTF-16 text without building a document or
// converting it; anything else (escapes, nesting, non-ASCII, a bare inf or nan) goes through the
// full JSON reader.

#include <QStringView>
#include <string>
#include <string_view>

namespace simlink::flightgear {

// A JSON text as FlightGear writes it, which may hold a bare inf or nan, parsed into path and
// number, and when ts is given the frame time FlightGear stamps each message with (its "ts",
// /sim/time/elapsed-sec; NaN when absent). False for a message that names no property. A text
// value reads as the number it spells ("true" as 1, other words as 0).
bool read_property_message(std::string_view text, std::string& path, double& value,
                           double* ts = nullptr);
// The same from the text as Qt hands it over.
bool read_property_message(QStringView text, std::string& path, double& value,
                           double* ts = nullptr);

}  // namespace simlink::flightgear
