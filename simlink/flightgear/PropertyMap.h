#pragma once
// The map from Tarnwell's variable and event names to FlightGear properties and commands, read
// from the text files under Data/FlightGear/. Pure logic: no Qt, no network.
//
// One row a line, fields separated by '|', blanks around a field ignored, '#' starts a comment
// line:
//
//   var   | NAME | STATUS | SOURCE | UNIT | FLAGS | NOTE
//   event | NAME | STATUS | ACTION | DATA | NOTE
//
// STATUS is mapped, approx or none. A variable's SOURCE is a property path, several paths
// joined by '+' (their mean is read), or "const V"; UNIT is the property's unit, a name from the
// units table; FLAGS hold "rw" (writable), "scale=K", "offset=C" (value = property * K + C),
// "negate". A name written "NAME:*" serves every index: "{i}" in its paths becomes index - 1.
// An event's ACTION is one of
//   set PATH UNIT             the data word, read in the DATA unit, converted to UNIT
//   assign PATH VALUE         a fixed value
//   toggle PATH
//   adjust PATH STEP [MIN MAX [wrap]]
//   multiply PATH FACTOR [MIN MAX]
//   fgcommand NAME [KEY=VALUE ...]
//   nasal CODE                the data word is there as the number `data`
// and DATA is the unit the panel's data word is written in (for example "frequency bcd16",
// "bco16", "millibars scaler 16", "position 16k", "feet", "bool"). Later rows, from later
// files, replace earlier ones of the same name.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "simlink/SimUnits.h"

namespace simlink::flightgear {

enum class Status { Mapped, Approx, None };

struct VarRow {
    std::string name;  // upper case; "NAME:*" for a row serving every index
    Status status = Status::None;
    std::vector<std::string> paths;  // empty for a constant or none
    std::optional<double> constant;
    std::string unit_name;
    units::Unit unit;
    double scale = 1, offset = 0;
    bool writable = false;
    std::string note;
    std::string where;  // "file:line"
};

enum class Action { None, Set, Assign, Toggle, Adjust, Multiply, FgCommand, Nasal };

struct EventRow {
    std::string name;
    Status status = Status::None;
    Action action = Action::None;
    std::string path;                   // set, assign, toggle, adjust, multiply
    std::string target_unit;            // set
    std::string value;                  // assign
    double step = 0, min = 0, max = 0;  // adjust (step), multiply (step holds the factor)
    bool bounded = false, wrap = false;
    std::string command;                                    // fgcommand name
    std::vector<std::pair<std::string, std::string>> args;  // fgcommand arguments
    std::string code;                                       // nasal
    std::string data_unit;                                  // how the data word is read
    std::string note;
    std::string where;
};

struct PropertyMap {
    std::map<std::string, VarRow> vars;
    std::map<std::string, EventRow> events;
};

// What differs between simulators that share this file format (X-Plane's maps use it too): how
// a source is checked, what the simulator's command verb is called, and whether code rows exist.
struct MapDialect {
    bool (*good_path)(const std::string&);
    const char* source_kind;   // "property path", in what a bad row says
    const char* command_verb;  // "fgcommand"
    bool code = true;          // nasal rows
};
extern const MapDialect kFlightGearDialect;

// Adds the rows of one file; each line that cannot be read gives one problem naming the file
// and line and is skipped.
void parse_map(std::string_view text, const std::string& file, PropertyMap& into,
               std::vector<std::string>& problems, const MapDialect& dialect = kFlightGearDialect);

// The row serving a variable name with its index ("COM ACTIVE FREQUENCY:2"); the "{i}" of an
// index row is filled in. Nothing when the map has no row.
std::optional<VarRow> find_var(const PropertyMap& map, std::string_view name);
std::optional<EventRow> find_event(const PropertyMap& map, std::string_view name);

// Reads a variable from property values (absent ones count 0), in the row's unit.
double read_row(const VarRow& row, const std::vector<double>& values);
// The property value that makes the row read v (in the row's unit).
double unread_row(const VarRow& row, double v);

// Says once per name (told) that the simulator has no counterpart for name and what that means
// ("it reads 0", "it does nothing"), with the map row's note when it has one.
void tell_no_counterpart(std::string_view simulator, const std::string& name,
                         const std::string& note, std::string_view meaning,
                         std::set<std::string>& told);

// The row that fires the event name, or nothing when the simulator has no counterpart for it
// (said once per name, as above: "it does nothing").
std::optional<EventRow> event_to_fire(std::string_view simulator, const PropertyMap& map,
                                      const std::string& name, std::set<std::string>& told);

// A simulator's maps from the folder dir: generic.map, then the aircraft's own (its rows replace
// the generic ones) when aircraft is a plain name that has a map. What is missing and each bad
// row go to the console, naming the simulator.
using MapParser = void (*)(std::string_view text, const std::string& file, PropertyMap& into,
                           std::vector<std::string>& problems);
PropertyMap load_maps(std::string_view simulator, const std::string& dir,
                      const std::string& aircraft, MapParser parse);

// The simulator value that sets a variable to v, v given in the unit the client asked for
// (converted when the dimensions agree; a bool row gets 0 or 1). Nothing when the map cannot set
// it: no row, a "none" row, or a read-only one, which the console hears of once per name (told).
std::optional<double> value_to_write(std::string_view simulator, const std::string& name,
                                     const std::optional<VarRow>& row,
                                     const std::optional<units::Unit>& asked, double v,
                                     std::set<std::string>& told);

// The value an event's data word stands for, in the row's target unit. A data word is the
// 32-bit pattern the panel sent; signed where the unit is linear.
double event_value(const EventRow& row, unsigned data);

// A property path as FlightGear writes it back: index 0 left out ("/a[0]/b[1]" is "/a/b[1]").
std::string canonical_path(std::string_view path);

// Index of "NAME:N" (1 when absent) and the name without it.
std::pair<std::string, int> split_index(std::string_view name);

}  // namespace simlink::flightgear
