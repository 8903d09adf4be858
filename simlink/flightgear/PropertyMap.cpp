#include "simlink/flightgear/PropertyMap.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Console.h"
#include "simlink/NameText.h"
#include "simlink/flightgear/NetworkText.h"

namespace simlink::flightgear {

namespace {

std::string trimmed(std::string_view s) {
    return trimmed_folded(s, [](int c) { return c; });
}

std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (;;) {
        const size_t at = s.find(sep, pos);
        out.push_back(trimmed(s.substr(pos, at == std::string_view::npos ? s.npos : at - pos)));
        if (at == std::string_view::npos)
            return out;
        pos = at + 1;
    }
}

std::vector<std::string> words(std::string_view s) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < s.size()) {
        while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos])))
            ++pos;
        size_t end = pos;
        while (end < s.size() && !std::isspace(static_cast<unsigned char>(s[end])))
            ++end;
        if (end > pos)
            out.emplace_back(s.substr(pos, end - pos));
        pos = end;
    }
    return out;
}

bool number(std::string_view s, double& out) {
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

std::optional<Status> status_of(const std::string& s) {
    const std::string l = lower_trimmed(s);
    if (l == "mapped")
        return Status::Mapped;
    if (l == "approx")
        return Status::Approx;
    if (l == "none")
        return Status::None;
    return std::nullopt;
}

// What is wrong with a property path (or a dataref); empty when the simulator can look it up. A
// long path is not repeated in the problem, which is one console line.
std::string path_problem(const std::string& p, const MapDialect& d) {
    if (p.size() > kMaxPropertyPath)
        return "a " + std::string(d.source_kind) + " of " + std::to_string(p.size()) +
               " characters is longer than " + std::to_string(kMaxPropertyPath);
    if (!d.good_path(p))
        return "'" + p + "' is no " + d.source_kind;
    return {};
}

bool good_fg_path(const std::string& p) {
    return good_property_path(p);
}

// The name and status every row starts with; empty on success, else what is wrong.
template <typename Row>
std::string read_name_and_status(const std::vector<std::string>& f, Row& r) {
    r.name = upper_trimmed(f[1]);
    auto st = status_of(f[2]);
    if (!st)
        return "status '" + f[2] + "' is not mapped, approx or none";
    r.status = *st;
    return {};
}

// Empty on success, else what is wrong with the row.
std::string read_var(const std::vector<std::string>& f, VarRow& r, const MapDialect& d) {
    if (f.size() < 3 || f.size() > 7)
        return "a variable row has 3 to 7 fields";
    if (auto problem = read_name_and_status(f, r); !problem.empty())
        return problem;
    auto field = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
    r.note = field(6);
    if (r.status == Status::None)
        return {};
    const std::string source = field(3);
    if (source.rfind("const ", 0) == 0) {
        double v;
        if (!number(trimmed(source.substr(6)), v))
            return "constant '" + source.substr(6) + "' is not a number";
        r.constant = v;
    } else {
        for (const std::string& p : split(source, '+')) {
            if (auto problem = path_problem(p, d); !problem.empty())
                return problem;
            r.paths.push_back(p);
        }
    }
    r.unit_name = field(4);
    auto u = units::find(r.unit_name);
    if (!u)
        return "unit '" + r.unit_name + "' is not known";
    r.unit = *u;
    for (const std::string& w : words(field(5))) {
        const std::string l = lower_trimmed(w);
        double v;
        if (l == "rw")
            r.writable = true;
        else if (l == "negate")
            r.scale = -r.scale;
        else if (l.rfind("scale=", 0) == 0 && number(l.substr(6), v) && v != 0 &&
                 std::isfinite(r.scale * v) && r.scale * v != 0)
            r.scale *= v;  // several scales multiply; their product must stay a usable number
        else if (l.rfind("offset=", 0) == 0 && number(l.substr(7), v))
            r.offset = v;
        else
            return "flag '" + w + "' is not rw, negate, scale=K (K not 0) or offset=C";
    }
    if (r.writable && r.paths.size() != 1)
        return "only a single property can be written";
    return {};
}

std::string read_event(const std::vector<std::string>& f, EventRow& r, const MapDialect& d) {
    if (f.size() < 3 || f.size() > 6)
        return "an event row has 3 to 6 fields";
    if (auto problem = read_name_and_status(f, r); !problem.empty())
        return problem;
    auto field = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
    r.note = field(5);
    r.data_unit = field(4);
    if (!r.data_unit.empty() && !units::find(r.data_unit))
        return "data unit '" + r.data_unit + "' is not known";
    if (r.status == Status::None)
        return {};
    const std::string action = field(3);
    const auto w = words(action);
    if (w.empty())
        return "no action";
    const std::string verb = lower_trimmed(w[0]);
    auto need_path = [&]() -> std::string {
        if (w.size() < 2)
            return verb + " needs a " + d.source_kind;
        if (w[1].size() > kMaxPropertyPath)
            return path_problem(w[1], d);
        if (!d.good_path(w[1]))
            return verb + " needs a " + d.source_kind;
        r.path = w[1];
        return {};
    };
    if (verb == "set") {
        r.action = Action::Set;
        if (auto e = need_path(); !e.empty())
            return e;
        r.target_unit = action.substr(action.find(w[1]) + w[1].size());
        r.target_unit = trimmed(r.target_unit);
        if (!units::find(r.target_unit))
            return "set needs the property's unit, '" + r.target_unit + "' is not known";
        if (r.data_unit.empty())
            return "set needs the data word's unit";
    } else if (verb == "assign") {
        r.action = Action::Assign;
        if (auto e = need_path(); !e.empty())
            return e;
        if (w.size() != 3)
            return "assign needs a path and one value";
        r.value = w[2];
    } else if (verb == "toggle") {
        r.action = Action::Toggle;
        if (auto e = need_path(); !e.empty())
            return e;
        if (w.size() != 2)
            return "toggle takes only a path";
    } else if (verb == "adjust" || verb == "multiply") {
        r.action = verb == "adjust" ? Action::Adjust : Action::Multiply;
        if (auto e = need_path(); !e.empty())
            return e;
        const size_t n = w.size();
        const bool wrap = n == 6 && lower_trimmed(w[5]) == "wrap";
        if (!(n == 3 || n == 5 || wrap) || !number(w[2], r.step) ||
            (n >= 5 && (!number(w[3], r.min) || !number(w[4], r.max) || r.min >= r.max)))
            return verb + " needs PATH STEP [MIN MAX [wrap]] with MIN below MAX";
        r.bounded = n >= 5;
        r.wrap = wrap;
        if (wrap && r.action == Action::Multiply)
            return "multiply cannot wrap";
    } else if (verb == d.command_verb) {
        r.action = Action::FgCommand;
        if (w.size() < 2)
            return verb + " needs a command name";
        r.command = w[1];
        for (size_t i = 2; i < w.size(); ++i) {
            const auto eq = w[i].find('=');
            if (eq == std::string::npos || eq == 0)
                return verb + " argument '" + w[i] + "' is not KEY=VALUE";
            r.args.emplace_back(w[i].substr(0, eq), w[i].substr(eq + 1));
        }
    } else if (verb == "nasal" && d.code) {
        r.action = Action::Nasal;
        r.code = trimmed(action.substr(action.find(w[0]) + w[0].size()));
        if (r.code.empty())
            return "nasal needs code";
    } else {
        return "action '" + w[0] + "' is not set, assign, toggle, adjust, multiply, " +
               d.command_verb + (d.code ? " or nasal" : "");
    }
    return {};
}

}  // namespace

const MapDialect kFlightGearDialect{good_fg_path, "property path", "fgcommand", true};

void parse_map(std::string_view text, const std::string& file, PropertyMap& into,
               std::vector<std::string>& problems, const MapDialect& dialect) {
    size_t pos = 0;
    int line_no = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++line_no;
        const std::string t = trimmed(line);
        if (t.empty() || t.front() == '#')
            continue;
        const auto f = split(t, '|');
        const std::string kind = lower_trimmed(f[0]);
        const std::string where = file + ":" + std::to_string(line_no);
        std::string problem;
        if (f.size() >= 2 && upper_trimmed(f[1]).empty())
            problem = "no name";
        else if (kind == "var") {
            VarRow r;
            r.where = where;
            problem = read_var(f, r, dialect);
            if (problem.empty())
                into.vars[r.name] = std::move(r);
        } else if (kind == "event") {
            EventRow r;
            r.where = where;
            problem = read_event(f, r, dialect);
            if (problem.empty())
                into.events[r.name] = std::move(r);
        } else {
            problem = "a row starts with var or event";
        }
        if (!problem.empty())
            problems.push_back(where + ": " + problem);
    }
}

std::string canonical_path(std::string_view path) {
    std::string out(path);
    for (size_t at; (at = out.find("[0]")) != std::string::npos;)
        out.erase(at, 3);
    return out;
}

std::pair<std::string, int> split_index(std::string_view name) {
    std::string n = upper_trimmed(name);
    const auto colon = n.rfind(':');
    if (colon != std::string::npos) {
        int index = 0;
        const std::string digits = trimmed(n.substr(colon + 1));
        auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        if (ec == std::errc() && p == digits.data() + digits.size() && index >= 1)
            return {trimmed(n.substr(0, colon)), index};
    }
    return {n, 1};
}

std::optional<VarRow> find_var(const PropertyMap& map, std::string_view name) {
    const std::string full = upper_trimmed(name);
    if (auto it = map.vars.find(full); it != map.vars.end())
        return it->second;
    auto [base, index] = split_index(full);
    auto it = map.vars.find(base + ":*");
    if (it == map.vars.end()) {
        // A name without its index is index 1.
        if (index == 1 && base != full)
            if (auto b = map.vars.find(base); b != map.vars.end())
                return b->second;
        return std::nullopt;
    }
    VarRow r = it->second;
    r.name = full;
    for (std::string& p : r.paths)
        for (size_t at; (at = p.find("{i}")) != std::string::npos;)
            p.replace(at, 3, std::to_string(index - 1));
    return r;
}

std::optional<EventRow> find_event(const PropertyMap& map, std::string_view name) {
    auto it = map.events.find(upper_trimmed(name));
    if (it == map.events.end())
        return std::nullopt;
    return it->second;
}

double read_row(const VarRow& row, const std::vector<double>& values) {
    if (row.constant)
        return *row.constant;
    if (values.empty())
        return row.offset;
    double sum = 0;
    for (double v : values)
        sum += v;
    return sum / static_cast<double>(values.size()) * row.scale + row.offset;
}

double unread_row(const VarRow& row, double v) {
    return (v - row.offset) / row.scale;
}

void tell_no_counterpart(std::string_view simulator, const std::string& name,
                         const std::string& note, std::string_view meaning,
                         std::set<std::string>& told) {
    if (told.insert(name).second)
        console::write(simulator, " has no counterpart for ", name,
                       note.empty() ? std::string() : " (" + note + ")", ": ", meaning);
}

std::optional<EventRow> event_to_fire(std::string_view simulator, const PropertyMap& map,
                                      const std::string& name, std::set<std::string>& told) {
    auto row = find_event(map, name);
    if (row && row->status != Status::None)
        return row;
    tell_no_counterpart(simulator, name, row ? row->note : std::string(), "it does nothing", told);
    return std::nullopt;
}

namespace {

std::optional<std::string> read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

PropertyMap load_maps(std::string_view simulator, const std::string& dir,
                      const std::string& aircraft, MapParser parse) {
    PropertyMap map;
    std::vector<std::string> problems;
    const std::string generic = (std::filesystem::path(dir) / "generic.map").string();
    if (auto text = read_file(generic))
        parse(*text, generic, map, problems);
    else
        console::write(simulator, " map missing: ", generic);
    if (!aircraft.empty() && !plain_aircraft_name(aircraft)) {
        // The name comes from the network: it must not lead out of the map folder.
        console::write(simulator, " map: aircraft name '", printable_excerpt(aircraft),
                       "' is not a plain name, the generic map serves");
    } else if (!aircraft.empty()) {
        const std::string own = (std::filesystem::path(dir) / (aircraft + ".map")).string();
        if (auto text = read_file(own))
            parse(*text, own, map, problems);
        else
            console::write(simulator, " map: none for aircraft ", aircraft,
                           ", the generic map serves");
    }
    for (const std::string& p : problems)
        console::write(simulator, " map ", p);
    return map;
}

std::optional<double> value_to_write(std::string_view simulator, const std::string& name,
                                     const std::optional<VarRow>& row,
                                     const std::optional<units::Unit>& asked, double v,
                                     std::set<std::string>& told) {
    if (!row || row->status == Status::None)
        return std::nullopt;
    if (!row->writable) {
        if (told.insert("set " + name).second)
            console::write(simulator, " cannot set ", name, ": it is read-only there");
        return std::nullopt;
    }
    if (asked && units::compatible(asked->dim, row->unit.dim))
        v = units::convert(v, *asked, row->unit);
    v = unread_row(*row, v);
    if (row->unit.code == units::Code::Bool)
        v = v != 0 ? 1 : 0;
    return v;
}

double event_value(const EventRow& row, unsigned data) {
    const auto from = units::find(row.data_unit);
    const auto to = units::find(row.target_unit.empty() ? row.data_unit : row.target_unit);
    if (!from || !to)
        return 0;
    // Coded words (BCD, bool) are bit patterns; linear ones are signed numbers.
    const double word = from->code == units::Code::Linear
                            ? static_cast<double>(static_cast<int32_t>(data))
                            : static_cast<double>(data);
    if (units::compatible(from->dim, to->dim))
        return units::convert(word, *from, *to);
    return units::convert(word, *from, *from);
}

}  // namespace simlink::flightgear
