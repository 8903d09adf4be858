// X-Plane's name maps: the shipped maps against every name of Data/ and against X-Plane 12's
// published datarefs and commands, the units and parameter words they convert, and what a bad
// row says.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "simlink/xplane/NameMap.h"
#include "tests/support/DataNames.h"

using namespace simlink::xplane;
namespace units = simlink::units;

using test_support::data_names;
using test_support::slurp;

namespace {

PropertyMap shipped(const std::string& file) {
    std::vector<std::string> problems;
    PropertyMap m;
    parse_xplane_map(slurp("Data/XPlane/" + file), file, m, problems);
    for (const auto& p : problems)
        ADD_FAILURE() << p;
    return m;
}

// The datarefs and commands of X-Plane 12's DataRefs.txt and Commands.txt that the maps may
// name, kept beside this test (a name not in it is a typo or a name X-Plane does not have).
std::set<std::string> published(const char* kind) {
    std::set<std::string> out;
    std::istringstream lines(slurp(std::string(TARNWELL_TEST_DIR) + "/xplane12-names.txt"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream w(line);
        std::string k, name;
        if (w >> k >> name && k == kind)
            out.insert(name);
    }
    return out;
}

std::string without_index(std::string d) {
    if (auto at = d.find('['); at != std::string::npos)
        d.erase(at);
    return d;
}

}  // namespace

TEST(XPlaneMap, EveryNameOfDataHasARowInTheCessnaAndTheGenericMap) {
    const auto names = data_names();
    ASSERT_EQ(names.size(), 334u);
    for (const char* file : {"C172.map", "generic.map"}) {
        SCOPED_TRACE(file);
        const PropertyMap m = shipped(file);
        int mapped = 0, approx = 0, none = 0;
        for (const auto& [var, name] : names) {
            Status s;
            std::string note;
            if (var) {
                auto r = find_var(m, name);
                ASSERT_TRUE(r) << "no row for variable " << name;
                s = r->status, note = r->note;
            } else {
                auto r = find_event(m, name);
                ASSERT_TRUE(r) << "no row for event " << name;
                s = r->status, note = r->note;
            }
            (s == Status::Mapped ? mapped : s == Status::Approx ? approx : none)++;
            if (s != Status::Mapped) {
                EXPECT_FALSE(note.empty()) << name << ": an approx or none row says why";
            }
        }
        std::printf("%s: %zu names, %d mapped, %d approx, %d none\n", file, names.size(), mapped,
                    approx, none);
    }
}

TEST(XPlaneMap, EveryDatarefAndCommandTheMapsNameIsPublished) {
    const auto datarefs = published("dataref");
    const auto commands = published("command");
    ASSERT_GT(datarefs.size(), 100u);
    ASSERT_GT(commands.size(), 50u);
    EXPECT_TRUE(datarefs.count("sim/aircraft/view/acf_ICAO"));
    for (const char* file : {"C172.map", "generic.map"}) {
        SCOPED_TRACE(file);
        const PropertyMap m = shipped(file);
        for (const auto& [name, row] : m.vars)
            for (const std::string& d : row.paths)
                EXPECT_TRUE(datarefs.count(without_index(d))) << name << ": " << d;
        for (const auto& [name, row] : m.events) {
            if (row.status == Status::None)
                continue;
            if (row.action == kCommand)
                EXPECT_TRUE(commands.count(row.command)) << name << ": " << row.command;
            else
                EXPECT_TRUE(datarefs.count(without_index(row.path))) << name << ": " << row.path;
        }
    }
}

// The Cessna's rows turn X-Plane's units into the ones a definition asks for, and the panel's
// parameter words into the values X-Plane's datarefs hold.
TEST(XPlaneMap, UnitsAndParameterWordsOfTheCessna) {
    const PropertyMap m = shipped("C172.map");
    const struct {
        const char* var;
        double dataref, asked_value;
        const char* asked;
    } reads[] = {
        {"PLANE ALTITUDE", 1000, 1000 / 0.3048, "feet"},
        {"PLANE PITCH DEGREES", 5, -5, "degrees"},
        {"NAV ACTIVE FREQUENCY", 11080, 110.80, "mhz"},
        {"COM ACTIVE FREQUENCY:2", 121505, 121.505, "mhz"},
        {"KOHLSMAN SETTING MB", 29.92, 29.92 * 33.8639, "millibars"},
        {"FLAPS HANDLE INDEX", 2.0 / 3, 2, "number"},
        {"AIRSPEED TRUE", 51.444, 100.0, "knots"},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.var);
        const auto row = find_var(m, r.var);
        ASSERT_TRUE(row && row->status != Status::None);
        const double own = simlink::flightgear::read_row(*row, {r.dataref});
        EXPECT_NEAR(units::convert(own, row->unit, *units::find(r.asked)), r.asked_value, 1e-3);
    }
    const struct {
        const char* event;
        unsigned word;
        double value;
    } events[] = {
        {"COM_RADIO_SET", 0x12280, 122800},  // BCD with the leading 1 implied, in kHz
        {"COM_STBY_RADIO_SET", 0x1805, 118050},
        {"NAV1_RADIO_SET", 0x1080, 11080},  // units of 10 kHz
        {"XPNDR_SET", 0x7000, 7000},
        {"XPNDR_SET", 0x1234, 1234},
        {"KOHLSMAN_SET", 16212, 1013.25 / 33.8639},  // 16 x millibars to inHg
        {"AP_ALT_VAR_SET_METRIC", 1000, 1000 / 0.3048},
        {"FLAPS_SET", 8192, 0.5},
    };
    for (const auto& e : events) {
        SCOPED_TRACE(e.event);
        const auto row = find_event(m, e.event);
        ASSERT_TRUE(row && row->action == Action::Set);
        EXPECT_NEAR(simlink::flightgear::event_value(*row, e.word), e.value, 1e-3);
    }
}

TEST(XPlaneMap, BadRowsNameFileAndLineAndAreSkipped) {
    const struct {
        const char* row;
        const char* says;
    } cases[] = {
        {"var | A | mapped | /sim/a/b | feet", "is no dataref"},
        {"var | A | mapped | sim | feet", "is no dataref"},
        {"var | A | mapped | sim//a | feet", "is no dataref"},
        {"var | A | mapped | sim/a[x] | feet", "is no dataref"},
        {"var | A | mapped | sim/a b | feet", "is no dataref"},
        {"event | E | mapped | toggle sim/a[1 |  |", "toggle needs a dataref"},
        {"event | E | mapped | command sim/a x=1 |  |", "command takes one X-Plane command"},
        {"event | E | mapped | command /sim/a |  |", "command takes one X-Plane command"},
        {"event | E | mapped | assign sim/a/b on |  |", "assign needs a number"},
        {"event | E | mapped | nasal x(); |  |", "action 'nasal'"},
        {"event | E | mapped | fgcommand pause |  |", "action 'fgcommand'"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> problems;
        PropertyMap m;
        parse_xplane_map(std::string("\n\n") + c.row + "\nvar | OK | mapped | sim/ok/x | feet\n",
                         "t.map", m, problems);
        ASSERT_EQ(problems.size(), 1u) << c.row;
        EXPECT_EQ(problems[0].rfind("t.map:3: ", 0), 0u) << problems[0];
        EXPECT_NE(problems[0].find(c.says), std::string::npos) << problems[0];
        EXPECT_TRUE(find_var(m, "OK")) << c.row;
    }
    EXPECT_TRUE(good_dataref("sim/flightmodel2/gear/deploy_ratio[{i}]"));
    EXPECT_TRUE(good_dataref("sim/flightmodel2/gear/deploy_ratio[12]"));
    EXPECT_FALSE(good_dataref(std::string("sim/") + std::string(400, 'a')));
}

TEST(XPlaneMap, TheAircraftsIcaoCodeFromItsCharacters) {
    const struct {
        std::vector<float> chars;
        const char* icao;
    } cases[] = {
        {{'C', '1', '7', '2'}, "C172"},
        {{'c', '1', '7', '2'}, "C172"},
        {{'B', '7', '3', '8', 0}, "B738"},
        {{'S', 'R', '2', '2', 'T'}, "SR22T"},
        {{'A', 0, 'X'}, "A"},
        {{0, 0, 0, 0}, ""},
        {{'.', '.', '/', 'x'}, ""},  // never a path
        {{'C', 300, '7'}, "C"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(icao_of(c.chars), c.icao);
}
