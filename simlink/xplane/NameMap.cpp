#include "simlink/xplane/NameMap.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace simlink::xplane {

namespace {

bool name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Segments of name characters joined by single '/', at least two, no '/' at either end.
// Commands may hold '-' too (sim/fuel/re-fuel_full).
bool good_segments(std::string_view s, bool dash = false) {
    if (s.empty() || s.front() == '/' || s.back() == '/')
        return false;
    size_t slashes = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '/') {
            if (s[i - 1] == '/')
                return false;
            ++slashes;
        } else if (!name_char(s[i]) && !(dash && s[i] == '-')) {
            return false;
        }
    }
    return slashes >= 1;
}

bool number(const std::string& s, double& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

}  // namespace

bool good_dataref(const std::string& name) {
    if (name.size() >= 400)
        return false;
    std::string_view s(name);
    if (!s.empty() && s.back() == ']') {
        const size_t open = s.rfind('[');
        if (open == std::string_view::npos)
            return false;
        const std::string_view index = s.substr(open + 1, s.size() - open - 2);
        bool digits = !index.empty() && index.size() <= 5;
        for (char c : index)
            digits = digits && std::isdigit(static_cast<unsigned char>(c));
        if (!digits && index != "{i}")
            return false;
        s = s.substr(0, open);
    }
    return good_segments(s);
}

bool good_command(const std::string& name) {
    return name.size() < 500 && good_segments(name, true);
}

const flightgear::MapDialect kXPlaneDialect{good_dataref, "dataref", "command", false};

void parse_xplane_map(std::string_view text, const std::string& file, PropertyMap& into,
                      std::vector<std::string>& problems) {
    PropertyMap read;
    flightgear::parse_map(text, file, read, problems, kXPlaneDialect);
    for (auto& [name, row] : read.events) {
        std::string problem;
        double v;
        if (row.action == kCommand && (!row.args.empty() || !good_command(row.command)))
            problem = "command takes one X-Plane command name";
        else if (row.action == Action::Assign && !number(row.value, v))
            problem = "assign needs a number: '" + row.value + "'";
        if (problem.empty())
            into.events[name] = std::move(row);
        else
            problems.push_back(row.where + ": " + problem);
    }
    for (auto& [name, row] : read.vars)
        into.vars[name] = std::move(row);
}

std::string icao_of(const std::vector<float>& chars) {
    std::string out;
    for (float f : chars) {
        if (!(f >= 1 && f < 128))
            break;
        const char c = static_cast<char>(f);
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return "";
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

std::vector<std::string> datarefs_of(const VarRow& row) {
    if (row.status == Status::None || row.constant)
        return {};
    return row.paths;
}

std::string target_of(const EventRow& row) {
    if (row.status == Status::None)
        return {};
    return row.action == kCommand ? row.command : row.path;
}

}  // namespace simlink::xplane
