#pragma once
// FlightGear's own view of its properties, read and written over its HTTP server with curl:
// nothing of Tarnwell's on the way, so a test can hold what Tarnwell shows against it.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include "simlink/SimulatorChoice.h"
#include "simlink/flightgear/FlightGearSim.h"
#include "simlink/flightgear/PropertyMap.h"
#include "simlink/flightgear/PropertyMessage.h"

namespace fg_http {

inline std::string env(const char* name, const char* fallback = "") {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

// The HTTP port of the FlightGear the fixture started.
inline const std::string& port() {
    static const std::string p = env("TARNWELL_FG_PORT", "5491");
    return p;
}

inline std::string run(const std::string& command) {
    std::string out;
    if (FILE* f = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        pclose(f);
    }
    return out;
}

// True when the fixture could not install FlightGear: the tests against it then skip, saying so
// loudly (kSkipped) rather than passing unseen.
inline bool not_installed() {
    std::ifstream status(env("TARNWELL_FG_STATE") + "/status");
    std::string s;
    std::getline(status, s);
    return s == "not installed";
}
inline constexpr const char* kSkipped =
    "\n\n!!!! FlightGear is not installed: the tests against it were SKIPPED !!!!\n\n";

// Points the client layer at the fixture's FlightGear: the settings file a user writes, and the
// backend maker the window installs when it opens its session (these tests open their own).
inline void choose_flightgear() {
    std::ofstream("tarnwell-sim.cfg") << "simulator = flightgear\nport = " << port() << "\n";
    simlink::install_backend_maker(simlink::Simulator::FlightGear,
                                   &simlink::flightgear::make_backend);
}

// Every property a map reads or an event moves, an indexed name at index 0.
inline std::vector<std::string> mapped_paths(const simlink::flightgear::PropertyMap& map) {
    std::vector<std::string> paths;
    for (const auto& [name, row] : map.vars)
        for (std::string p : row.paths) {
            if (p.find("{i}") != std::string::npos)
                p.replace(p.find("{i}"), 3, "0");
            paths.push_back(p);
        }
    for (const auto& [name, row] : map.events)
        if (!row.path.empty())
            paths.push_back(row.path);
    return paths;
}

// Each path's (exists, value), read in one curl run.
inline std::vector<std::pair<bool, double>> read(const std::vector<std::string>& paths) {
    std::string cmd = "curl -g -s -m 10 -w '\\n'";
    for (const auto& p : paths)
        cmd += " 'http://127.0.0.1:" + port() + "/json" + p + "'";
    std::istringstream lines(run(cmd));
    std::vector<std::pair<bool, double>> out;
    for (std::string line; std::getline(lines, line) && out.size() < paths.size();) {
        std::string path;
        double v = 0;
        // A node that exists answers with its path (and a value once it holds one); a missing
        // one answers {}.
        out.emplace_back(simlink::flightgear::read_property_message(line, path, v), v);
    }
    out.resize(paths.size(), {false, 0});
    return out;
}

inline double value(const std::string& path) {
    return read({path}).at(0).second;
}

// Sets a numeric property; true when FlightGear accepted the request.
inline bool write(const std::string& path, double v) {
    std::ostringstream body;
    body << "{\"value\":" << v << "}";
    const std::string out =
        run("curl -g -s -m 10 -o /dev/null -w '%{http_code}' -X POST -d '" + body.str() +
            "' 'http://127.0.0.1:" + port() + "/json" + path + "'");
    return out == "200";
}

// Runs Nasal inside FlightGear (fgcommand nasal over HTTP); true when FlightGear ran it. The
// body goes through a file, so code of any length needs no quoting for the shell.
inline bool nasal(const std::string& code) {
    const auto body = nlohmann::json{{"children", {{{"name", "script"}, {"value", code}}}}}.dump();
    const auto file = std::filesystem::temp_directory_path() /
                      ("tarnwell-fg-nasal-" + std::to_string(::getpid()) + ".json");
    std::ofstream(file) << body;
    const std::string out =
        run("curl -s -m 10 -o /dev/null -w '%{http_code}' -X POST "
            "--data-binary @" +
            file.string() + " 'http://127.0.0.1:" + port() + "/run.cgi?value=nasal'");
    std::filesystem::remove(file);
    return out == "200";
}

// Many properties read in the same frame, in two requests whatever their number: FlightGear
// copies them into one text property that is then read. NAN for a property that does not exist
// or holds no number.
inline std::vector<double> snapshot(const std::vector<std::string>& paths) {
    std::string list;
    for (const auto& p : paths)
        list += (list.empty() ? "\"" : ", \"") + p + "\"";
    std::vector<double> out(paths.size(), NAN);
    if (!nasal("var v = []; foreach (var p; [" + list +
               "]) { var n = props.globals.getNode(p); var x = n == nil ? nil : n.getValue(); "
               "append(v, num(x) == nil ? \"nan\" : x); } "
               "setprop(\"/tarnwell-test/snapshot\", string.join(\" \", v));"))
        return out;
    const auto reply = nlohmann::json::parse(
        run("curl -s -m 10 'http://127.0.0.1:" + port() + "/json/tarnwell-test/snapshot'"), nullptr,
        false);
    if (!reply.is_object() || !reply.contains("value") || !reply["value"].is_string())
        return out;
    std::istringstream words(reply["value"].get<std::string>());
    std::string w;
    for (size_t i = 0; i < out.size() && words >> w; ++i)
        out[i] = w == "nan" ? NAN : std::strtod(w.c_str(), nullptr);
    return out;
}

}  // namespace fg_http
