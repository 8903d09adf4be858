// The FlightGear name map: its rows, what a bad row says, the data words events carry, the
// messages FlightGear writes, and the shipped maps against every name of Data/.

#include <gtest/gtest.h>

#include <QString>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "simlink/SimulatorChoice.h"
#include "simlink/flightgear/NetworkText.h"
#include "simlink/flightgear/PropertyMap.h"
#include "simlink/flightgear/PropertyMessage.h"
#include "tests/support/DataNames.h"

using namespace simlink::flightgear;

using test_support::slurp;

namespace {

PropertyMap parse(const std::string& text, std::vector<std::string>& problems) {
    PropertyMap m;
    parse_map(text, "t.map", m, problems);
    return m;
}

}  // namespace

TEST(FlightGearMap, ReadsRowsOfEachKind) {
    std::vector<std::string> problems;
    const PropertyMap m = parse(
        "# comment\n"
        "var | PLANE PITCH DEGREES | mapped | /orientation/pitch-deg | degrees | negate | n\n"
        "var | COM ACTIVE FREQUENCY:* | mapped | /instrumentation/comm[{i}]/x | mhz | rw |\n"
        "var | GEAR TOTAL PCT EXTENDED | mapped | /g[0]/p + /g[1]/p | position\n"
        "var | NUMBER OF ENGINES | approx | const 1 | number | | one engine\n"
        "var | SPOILERS ARMED | none | | | | no spoilers\n"
        "event | COM_RADIO_SET | mapped | set /c/selected-mhz mhz | frequency bcd16\n"
        "event | HEADING_BUG_INC | mapped | adjust /h 1 0 360 wrap\n"
        "event | SIM_RATE_INCR | mapped | multiply /s 2 0.0625 32\n"
        "event | AP_MASTER | mapped | nasal kap140.apButton(); | |\n"
        "event | PAUSE_TOGGLE | mapped | fgcommand pause\n"
        "event | X | mapped | fgcommand property-assign property=/a value=1\n",
        problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    ASSERT_EQ(m.vars.size(), 5u);
    ASSERT_EQ(m.events.size(), 6u);

    auto pitch = find_var(m, "plane pitch degrees");
    ASSERT_TRUE(pitch);
    EXPECT_EQ(read_row(*pitch, {2.5}), -2.5);
    EXPECT_EQ(unread_row(*pitch, -2.5), 2.5);
    EXPECT_FALSE(pitch->writable);

    // The index fills the path; no index is index 1.
    EXPECT_EQ(find_var(m, "COM ACTIVE FREQUENCY:2")->paths.at(0), "/instrumentation/comm[1]/x");
    EXPECT_EQ(find_var(m, "COM ACTIVE FREQUENCY")->paths.at(0), "/instrumentation/comm[0]/x");
    EXPECT_TRUE(find_var(m, "COM ACTIVE FREQUENCY:1")->writable);

    EXPECT_EQ(read_row(*find_var(m, "GEAR TOTAL PCT EXTENDED"), {1, 0}), 0.5);
    EXPECT_EQ(canonical_path("/a[0]/b[1]/c[10]/d[0]"), "/a/b[1]/c[10]/d");
    EXPECT_EQ(read_row(*find_var(m, "NUMBER OF ENGINES"), {}), 1);
    EXPECT_EQ(find_var(m, "SPOILERS ARMED")->status, Status::None);
    EXPECT_FALSE(find_var(m, "NO SUCH NAME"));

    const auto adjust = *find_event(m, "heading_bug_inc");
    EXPECT_EQ(adjust.action, Action::Adjust);
    EXPECT_TRUE(adjust.bounded && adjust.wrap);
    EXPECT_EQ(adjust.max, 360);
    EXPECT_EQ(find_event(m, "AP_MASTER")->code, "kap140.apButton();");
    EXPECT_EQ(find_event(m, "X")->args.size(), 2u);
}

TEST(FlightGearMap, BadRowsNameFileAndLineAndAreSkipped) {
    const struct {
        const char* row;
        const char* says;
    } cases[] = {
        {"var | A | mapped | /a | furlongs", "unit 'furlongs' is not known"},
        {"var | A | maybe | /a | feet", "status 'maybe'"},
        {"var | A | mapped | a/b | feet", "'a/b' is no property path"},
        {"var | A | mapped | /fuel/tank[n]/level | feet",
         "'/fuel/tank[n]/level' is no property path"},
        {"var | A | mapped | /a/ | feet", "no property path"},
        {"var | A | mapped | /a b | feet", "no property path"},
        {"event | E | mapped | toggle /a[1 | |", "toggle needs a property path"},
        {"var | A | mapped | const x | feet", "constant 'x'"},
        {"var | A | mapped | /a | feet | scale=0", "flag 'scale=0'"},
        {"var | A | mapped | /a + /b | feet | rw", "only a single property"},
        {"event | E | mapped | set /a mhz", "data word's unit"},
        {"event | E | mapped | set /a | bool", "property's unit"},
        {"event | E | mapped | adjust /a", "adjust needs"},
        {"event | E | mapped | adjust /a 1 5 2", "MIN below MAX"},
        {"event | E | mapped | multiply /a 2 0 9 wrap", "multiply cannot wrap"},
        {"event | E | mapped | launch /a", "action 'launch'"},
        {"event | E | mapped | fgcommand x novalue", "not KEY=VALUE"},
        {"event | E | mapped | nasal", "nasal needs code"},
        {"thing | A", "starts with var or event"},
        {"var |  | mapped | /a | feet", "no name"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> problems;
        const PropertyMap m =
            parse(std::string("\n\n") + c.row + "\nvar | OK | mapped | /ok | feet\n", problems);
        ASSERT_EQ(problems.size(), 1u) << c.row;
        EXPECT_EQ(problems[0].rfind("t.map:3: ", 0), 0u) << problems[0];
        EXPECT_NE(problems[0].find(c.says), std::string::npos) << problems[0];
        EXPECT_TRUE(find_var(m, "OK")) << "a bad row stops the rows after it: " << c.row;
    }
}

TEST(FlightGearMap, EventDataWords) {
    const struct {
        const char* data_unit;
        const char* target;
        unsigned word;
        double value;
    } cases[] = {
        {"frequency bcd16", "mhz", 0x12280, 122.80},  // the leading 1 is implied
        {"frequency bcd16", "mhz", 0x2280, 122.80},
        {"frequency bcd16", "mhz", 0x11805, 118.05},  // only the low 16 bits count
        {"bco16", "number", 0x7000, 7000},
        {"bco16", "number", 0x1234, 1234},
        {"millibars scaler 16", "hpa", 16212, 1013.25},
        {"millibars scaler 16", "inhg", 16212, 1013.25 / 33.8639},
        {"position 16k", "position", 16383, 16383.0 / 16384},
        {"position 16k", "position", static_cast<unsigned>(-8192), -0.5},
        {"feet", "feet", 4500, 4500},
        {"meters", "feet", 1000, 1000 / 0.3048},
        {"bool", "bool", 1, 1},
        {"bool", "bool", 0, 0},
    };
    for (const auto& c : cases) {
        EventRow r;
        r.action = Action::Set;
        r.data_unit = c.data_unit;
        r.target_unit = c.target;
        EXPECT_NEAR(event_value(r, c.word), c.value, 1e-9) << c.data_unit << " " << c.word;
    }
}

TEST(FlightGearMap, ReadsFlightGearMessagesWithBareInfinities) {
    const struct {
        const char* text;
        bool ok;
        const char* path;
        double value;
    } cases[] = {
        {R"({"path":"/a","value":3.5,"type":"double"})", true, "/a", 3.5},
        {R"({"path":"/a","value":true})", true, "/a", 1},
        {R"({"path":"/a","value":"122.8"})", true, "/a", 122.8},
        {R"({"path":"/a","value":"c172p"})", true, "/a", 0},
        {R"({"path":"/a","value":inf,"type":"double"})", true, "/a", INFINITY},
        {R"({"path":"/a","value":-inf})", true, "/a", -INFINITY},
        {R"({"path":"/a","value":nan})", true, "/a", NAN},
        {R"({"path":"/info","value":"inf"})", true, "/info", INFINITY},
        {R"({"value":1})", false, "", 0},
        {R"({"path":"/a","value":)", false, "", 0},
        {"", false, "", 0},
    };
    for (const auto& c : cases) {
        std::string path;
        double v = -1;
        EXPECT_EQ(read_property_message(c.text, path, v), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_EQ(path, c.path);
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(v)) << c.text;
        else
            EXPECT_EQ(v, c.value) << c.text;
    }
}

// The listener messages FlightGear sends go through a small reader of their flat shape; it must
// read each exactly as the full JSON reader does. Every case is read as it is (the small reader,
// unless it declines), from Qt's UTF-16 text, and with an escaped string put in front, which only
// the full reader takes.
TEST(FlightGearMap, TheFlatMessageReaderAgreesWithTheFullOne) {
    const char* cases[] = {
        // FlightGear's own layout, read by comparing its keys whole, and near misses of it.
        R"({"path":"/position/altitude-ft","name":"altitude-ft","value":3616.863063,)"
        R"("type":"double","index":0,"ts":263.058333,"nChildren":0})",
        R"({"path":"/controls/lighting/beacon","name":"beacon","value":true,"type":"bool",)"
        R"("index":0,"ts":263.058333,"nChildren":0})",
        R"({"path":"/sim/aircraft","name":"aircraft","value":"c172p","type":"string",)"
        R"("index":0,"ts":263.058333,"nChildren":0})",
        R"({"path":"/a","name":"a","value":-1.5e-3,"type":"double","index":3,"ts":1,)"
        R"("nChildren":0} )",
        R"({"path":"/a","name":"a","value":1,"type":"int","index":01,"ts":1,"nChildren":0})",
        R"({"path":"/a","name":"a","value":1,"type":"int","index":0,"ts":1,"nChildren":0}})",
        R"({"path":"/a","name":"a","value":nan,"type":"double","index":0,"ts":1,"nChildren":0})",
        R"({"path":"/a","name":"a\"b","value":2,"type":"int","index":0,"ts":1,"nChildren":0})",
        R"({"path":"/a","name":"a","value":2,"type":"int","index":0,"ts":1,"nChildren":0)",
        R"({"path":"/position/altitude-ft","name":"altitude-ft","index":0,"value":2500.5,)"
        R"("type":"double","ts":1234.25})",
        R"( { "path" : "/a" , "value" : -0.000125e+3 , "ts" : 7 } )",
        R"({"path":"/a","value":12345678901234567890})",
        R"({"path":"/a","value":0.1,"ts":123456789012345.6})",
        R"({"path":"/a","value":0.3,"ts":4617.123456})",
        R"({"path":"/a","value":9007199254740993,"ts":-0})",
        R"({"path":"/a","value":1.7976931348623157e308,"ts":4.9e-324})",
        R"({"path":"/a","value":-12.5e-22,"ts":3E22})",
        R"({"path":"/a","value":1e400})",
        R"({"path":"/a","value":"122.8"})",
        R"({"path":"/a","value":"true"})",
        R"({"path":"/a","value":false,"ts":null})",
        R"({"path":"/a","value":null})",
        R"({"path":"/a","path":"/b","value":1,"value":2})",
        R"({"path":1,"value":1})",
        R"({"value":3})",
        R"({})",
        R"({"path":"/a","value":01})",
        R"({"path":"/a","value":1.})",
        R"({"path":"/a","value":-})",
        R"({"path":"/a","value":+1})",
        R"({"path":"/a","value":1}x)",
        R"({"path":"/a","value":1,})",
        R"({"path":"/a","value":inf,"ts":2})",
        R"({"path":"/a","value":{"x":1},"ts":3})",
        R"({"path":"/\u0061","value":4})",
        "{\"path\":\"/\xc3\xa4\",\"value\":5}",  // a-umlaut in UTF-8
    };
    struct Read {
        bool ok;
        std::string path;
        double value, ts;
        bool operator==(const Read& o) const {
            const auto same = [](double a, double b) {
                return a == b || (std::isnan(a) && std::isnan(b));
            };
            return ok == o.ok &&
                   (!ok || (path == o.path && same(value, o.value) && same(ts, o.ts)));
        }
    };
    const auto read = [](const std::string& text, bool utf16) {
        Read r{false, "", 0, 0};
        r.ok = utf16 ? read_property_message(QStringView(QString::fromStdString(text)), r.path,
                                             r.value, &r.ts)
                     : read_property_message(text, r.path, r.value, &r.ts);
        return r;
    };
    for (const std::string text : cases) {
        SCOPED_TRACE(text);
        std::string full = text;
        if (const size_t brace = full.find('{'); brace != std::string::npos)
            full.insert(brace + 1, full.find('"', brace) < full.find('}', brace)
                                       ? R"("note":"\n",)"
                                       : R"("note":"\n")");
        const Read as_is = read(text, false), by_json = read(full, false);
        EXPECT_EQ(as_is, by_json) << "as it is: " << as_is.ok << " " << as_is.path << " "
                                  << as_is.value << "; full reader: " << by_json.ok << " "
                                  << by_json.path << " " << by_json.value;
        EXPECT_EQ(read(text, true), as_is) << "from UTF-16";
    }
    // What the reader must make of the message FlightGear sends most.
    const Read usual = read(cases[0], true);
    EXPECT_TRUE(usual.ok);
    EXPECT_EQ(usual.path, "/position/altitude-ft");
    EXPECT_EQ(usual.value, 3616.863063);
    EXPECT_EQ(usual.ts, 263.058333);
}

// A hostile or broken frame costs time in proportion to its length: a long run of blanks once
// overflowed the stack of the regular expression that quoted bare numbers.
TEST(FlightGearMap, LongFramesAreReadInOnePass) {
    const std::string blanks(100'000, ' ');
    const struct {
        std::string text;
        bool ok;
        double value;
    } cases[] = {
        {"{" + blanks + "x", false, 0},
        {"[" + blanks + "," + blanks, false, 0},
        {R"({"path":"/a","value":)" + blanks + "-inf" + blanks + "}", true, -INFINITY},
        {R"({"path":"/a","note":")" + blanks + R"(nan","value":nan})", true, NAN},
        {std::string(100'000, '['), false, 0},
    };
    for (const auto& c : cases) {
        std::string path;
        double v = 0;
        EXPECT_EQ(read_property_message(c.text, path, v), c.ok) << c.text.substr(0, 40);
        if (c.ok) {
            EXPECT_TRUE(std::isnan(c.value) ? std::isnan(v) : v == c.value);
        }
    }
}

TEST(FlightGearMap, QuotesOnlyBareNumbersOutsideStrings) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {R"({"v":inf})", R"({"v":"inf"})"},
        {R"({"v": -nan ,"w":[inf, nan]})", R"({"v": "-nan" ,"w":["inf", "nan"]})"},
        {R"({"v":"a:inf","w":"\":nan"})", R"({"v":"a:inf","w":"\":nan"})"},
        {R"({"v":infinity,"w":nanx})", R"({"v":infinity,"w":nanx})"},
        {R"({"v":1,inf})", R"({"v":1,"inf"})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quote_bare_numbers(c.in), c.out);
}

// A map row with a very long path once crashed parse_map the same way; it is one bad line.
TEST(FlightGearMap, LongPathsAreOneBadLine) {
    const std::string long_path = "/a" + std::string(30'000, 'b');
    std::vector<std::string> problems;
    const PropertyMap m =
        parse("var | A | mapped | " + long_path + " | feet\nevent | E | mapped | toggle " +
                  long_path + "\nvar | OK | mapped | /ok | feet\n",
              problems);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0], "t.map:1: a property path of 30002 characters is longer than 512");
    EXPECT_LT(problems[1].size(), 100u);
    EXPECT_TRUE(find_var(m, "OK"));
    EXPECT_FALSE(find_var(m, "A"));

    const struct {
        std::string path;
        bool good;
    } paths[] = {
        {"/a", true},
        {"/a_b/c-d.e[12]/f", true},
        {"/fuel/tank[{i}]/level", true},
        {"/_x", true},
        {"/" + std::string(kMaxPropertyPath - 1, 'a'), true},
        {"/" + std::string(kMaxPropertyPath, 'a'), false},
        {"", false},
        {"/", false},
        {"a", false},
        {"/1a", false},
        {"/a[]", false},
        {"/a[1", false},
        {"/a[1]x", false},
        {"/a//b", false},
        {"/a b", false},
    };
    for (const auto& c : paths)
        EXPECT_EQ(good_property_path(c.path), c.good) << c.path.substr(0, 40);
}

// The aircraft name comes from the network and is joined to the map folder.
TEST(FlightGearMap, OnlyPlainAircraftNamesNameAMap) {
    const struct {
        std::string name;
        bool plain;
    } cases[] = {
        {"c172p", true},
        {"Citation-II_v2.1", true},
        {"ufo", true},
        {"", false},
        {"..", false},
        {"../../elsewhere/evil", false},
        {"a..b", false},
        {"a/b", false},
        {"/etc/x", false},
        {"c172p\n", false},
        {"c17 2p", false},
        {std::string(kMaxAircraftName, 'a'), true},
        {std::string(kMaxAircraftName + 1, 'a'), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plain_aircraft_name(c.name), c.plain) << c.name;
}

TEST(FlightGearMap, ShippedMapsCoverEveryNameOfData) {
    // Tests run in a folder holding a copy of Data/.
    std::vector<std::string> problems;
    PropertyMap generic, c172p;
    parse_map(slurp("Data/FlightGear/generic.map"), "generic.map", generic, problems);
    parse_map(slurp("Data/FlightGear/c172p.map"), "c172p.map", c172p, problems);
    for (const auto& p : problems)
        ADD_FAILURE() << p;
    EXPECT_GT(generic.vars.size() + generic.events.size(), 100u);

    int names = 0, mapped = 0, approx = 0, none = 0;
    auto count = [&](Status s, const std::string& note, const std::string& name) {
        ++names;
        (s == Status::Mapped ? mapped : s == Status::Approx ? approx : none)++;
        if (s != Status::Mapped) {
            EXPECT_FALSE(note.empty()) << name << ": an approx or none row says why";
        }
    };
    for (const auto& [var, name] : test_support::data_names()) {
        if (var) {
            auto r = find_var(c172p, name);
            ASSERT_TRUE(r) << "c172p.map has no row for variable " << name;
            count(r->status, r->note, name);
        } else {
            auto r = find_event(c172p, name);
            ASSERT_TRUE(r) << "c172p.map has no row for event " << name;
            count(r->status, r->note, name);
        }
    }
    EXPECT_EQ(names, 334);
    std::printf("c172p map: %d names, %d mapped, %d approx, %d none\n", names, mapped, approx,
                none);
}

TEST(FlightGearMap, TheGenericMapHoldsNoOneAircraftsOrFlightModelsProperties) {
    // What only the c172p or only JSBSim has belongs in the aircraft's own map.
    std::vector<std::string> problems;
    PropertyMap generic;
    parse_map(slurp("Data/FlightGear/generic.map"), "generic.map", generic, problems);
    ASSERT_TRUE(problems.empty());
    auto own = [](const std::string& text) {
        for (const char* p : {"/fdm/jsbsim/", "current-engine", "c172p", "KAP140", "kap140"})
            if (text.find(p) != std::string::npos)
                return true;
        return false;
    };
    for (const auto& [name, row] : generic.vars)
        for (const auto& p : row.paths)
            EXPECT_FALSE(own(p)) << name << ": " << p;
    for (const auto& [name, row] : generic.events)
        EXPECT_FALSE(own(row.path + " " + row.code)) << name << ": " << row.path << row.code;
}

TEST(FlightGearSettings, ParsesHostAndPort) {
    using simlink::Simulator;
    const struct {
        const char* text;
        Simulator simulator;
        const char* host;
        int port;
        size_t problems;
    } cases[] = {
        {"simulator = flightgear", Simulator::FlightGear, "127.0.0.1", 5400, 0},
        {"simulator = FlightGear\nhost = ::1\nport = 5401", Simulator::FlightGear, "::1", 5401, 0},
        {"simulator = flightgear\nport = 0\nport = 65536\nport = x", Simulator::FlightGear,
         "127.0.0.1", 5400, 3},
        {"simulator = flightgear\nhost =\nhost = a b", Simulator::FlightGear, "127.0.0.1", 5400, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto s = simlink::parse_simulator_settings(c.text);
        EXPECT_EQ(s.simulator, c.simulator);
        EXPECT_EQ(s.host, c.host);
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(s.problems.size(), c.problems);
    }
}
