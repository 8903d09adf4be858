#pragma once
// X-Plane's name maps (Data/XPlane/*.map): the file format of FlightGear's maps, read by the
// same parser, with datarefs where FlightGear has property paths and X-Plane commands (CMND)
// where it has fgcommands. generic.map is read first, then the map named after the aircraft's
// ICAO code (C172.map), whose rows replace generic ones. Pure logic: no sockets.
//
//   var   | NAME | STATUS | DATAREF[ + DATAREF ...] or const V | UNIT | FLAGS | NOTE
//   event | NAME | STATUS | ACTION | DATA | NOTE
//
// A dataref is "sim/a/b" or an array element "sim/a/b[3]" ("{i}" inside the brackets in rows
// for every index). ACTION is set, assign, toggle, adjust or multiply on a dataref (written with
// DREF; toggle, adjust and multiply read the dataref first), or "command sim/..." (CMND).

#include <string>
#include <string_view>
#include <vector>

#include "simlink/flightgear/PropertyMap.h"

namespace simlink::xplane {

using flightgear::Action;
using flightgear::EventRow;
using flightgear::PropertyMap;
using flightgear::Status;
using flightgear::VarRow;

// A command row's action: the simulator's own command (CMND for X-Plane).
inline constexpr Action kCommand = Action::FgCommand;

// Letters, digits and '_' in segments joined by '/', at least two of them; a dataref may end
// in one "[N]" (or "[{i}]"). RREF carries at most 399 characters of a name.
bool good_dataref(const std::string& name);
bool good_command(const std::string& name);

extern const flightgear::MapDialect kXPlaneDialect;

// Adds one file's rows; rows X-Plane could not carry out (a command with arguments, a value
// that is no number) are problems too, and skipped.
void parse_xplane_map(std::string_view text, const std::string& file, PropertyMap& into,
                      std::vector<std::string>& problems);

// The aircraft's ICAO code from the characters of sim/aircraft/view/acf_ICAO as floats:
// up to the first 0, letters and digits only (upper case), else "".
std::string icao_of(const std::vector<float>& chars);

// Every dataref a row reads ("{i}" already filled by find_var) and every dataref or command
// an event row names.
std::vector<std::string> datarefs_of(const VarRow& row);
std::string target_of(const EventRow& row);

}  // namespace simlink::xplane
