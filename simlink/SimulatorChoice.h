#pragma once
// Which simulator sits behind the client functions. Read, like a client library reads its own
// settings, from tarnwell-sim.cfg in the current directory when a session opens; without the
// file the embedded simulator is used. Format: one "key = value" per line, "#" or ";" starts a
// comment, keys and values are case-insensitive:
//
//   simulator = embedded      # or: flightgear, xplane, or none (the open fails: offline)
//   frame_rate = 30           # embedded frames per second, X-Plane's sends per second; 1 to 240
//   host = 127.0.0.1          # flightgear: where its HTTP server listens (--httpd);
//                             # xplane: its machine (without it, its beacon or 127.0.0.1)
//   port = 5400               # flightgear 5400, xplane 49000 when not given
//   panels = NAME, NAME       # the window's chosen panels (config/PanelsSetting.h); not read here

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "simlink/SimBackend.h"

namespace simlink {

enum class Simulator { Embedded, FlightGear, XPlane, None };

struct SimulatorSettings {
    Simulator simulator = Simulator::Embedded;
    double frame_rate = 30;
    std::string host = "127.0.0.1";
    int port = 5400;
    bool host_given = false, port_given = false;  // each simulator has its own defaults
    std::vector<std::string> problems;            // one line per setting that was not understood
};

inline constexpr const char* kSimulatorSettingsFile = "tarnwell-sim.cfg";

SimulatorSettings parse_simulator_settings(std::string_view text);
// A missing file gives the defaults; a file that exists but cannot be read counts as none.
SimulatorSettings read_simulator_settings(const std::string& path = kSimulatorSettingsFile);

// The backend the settings ask for; null for none, and for a simulator whose maker the program
// has not installed.
std::unique_ptr<SimBackend> make_backend(const SimulatorSettings& settings);

// A simulator that needs more than the client layer links (FlightGear talks through Qt's
// WebSockets) lives in a library of its own; the program installs its maker before it opens a
// session, so the client layer itself stays free of those dependencies. A test may install its
// own maker for the embedded simulator (stepped frames); nullptr puts the built-in one back.
using BackendMaker = std::unique_ptr<SimBackend> (*)(const SimulatorSettings&);
void install_backend_maker(Simulator simulator, BackendMaker maker);

// Makes what every backend shares for the life of the process, before the static that closes the
// last session when the process ends (statics go in reverse order of their making).
void prepare_backends();

}  // namespace simlink
