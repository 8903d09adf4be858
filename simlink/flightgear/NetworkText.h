#pragma once
// Checks for text that arrives from the network or from a map file before it is trusted: every
// check is a single pass over the text with a length limit, so a hostile or broken input costs
// time in proportion to its length and never deep recursion (std::regex recurses per character
// and overflows the stack on long inputs). Pure logic: no Qt, no network.

#include <cstddef>
#include <string>
#include <string_view>

namespace simlink::flightgear {

// Longest property path a map row may name; FlightGear's own are far shorter.
constexpr size_t kMaxPropertyPath = 512;
// Longest aircraft name joined to the map folder.
constexpr size_t kMaxAircraftName = 128;

// FlightGear writes an infinite or undefined double as a bare inf, -inf, nan or -nan, which is no
// JSON. The text with each such value (after ':', '[' or ',', outside strings) put in quotes, so
// that it reads as the text a number is read from.
std::string quote_bare_numbers(std::string_view json);

// A path FlightGear can look up: /name or /name[index] segments, names starting with a letter
// or '_' and going on with letters, digits, '_', '-' and '.', indices of digits or "{i}" (rows
// for every index), at most kMaxPropertyPath characters. FlightGear ends with a fatal error on
// some malformed paths ("/tank[n]"), so a row holding one is refused.
bool good_property_path(std::string_view path);

// An aircraft name that may be joined to the map folder: 1 to kMaxAircraftName of
// [A-Za-z0-9_.-], and no "..": the name comes from the network and must not leave the folder.
bool plain_aircraft_name(std::string_view name);

// A piece of untrusted text fit for one console line: at most max_chars characters, anything
// but printable ASCII shown as '?', "..." when cut.
std::string printable_excerpt(std::string_view text, size_t max_chars = 64);

}  // namespace simlink::flightgear
