// The commented tarnwell-sim.cfg that the launcher copies into the user's folder: as shipped it
// changes nothing, and each setting it shows, once uncommented, is one the program takes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "simlink/SimulatorChoice.h"

namespace {

std::string shipped_settings() {
    const char* src = std::getenv("TARNWELL_SOURCE_DIR");
    std::ifstream in(std::string(src ? src : ".") + "/packaging/tarnwell-sim.cfg");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(ShippedSettings, AsShippedTheyAreTheDefaults) {
    const std::string text = shipped_settings();
    ASSERT_FALSE(text.empty());
    const simlink::SimulatorSettings s = simlink::parse_simulator_settings(text);
    const simlink::SimulatorSettings defaults;
    EXPECT_TRUE(s.problems.empty()) << s.problems.front();
    EXPECT_EQ(s.simulator, defaults.simulator);
    EXPECT_EQ(s.frame_rate, defaults.frame_rate);
}

TEST(ShippedSettings, EachShownSettingIsTakenWithItsDefault) {
    std::istringstream lines(shipped_settings());
    const std::regex shown(R"(^#\s*(\w+\s*=.*)$)");
    const simlink::SimulatorSettings defaults;
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, shown))
            continue;
        ++count;
        SCOPED_TRACE(line);
        const simlink::SimulatorSettings s = simlink::parse_simulator_settings(m[1].str());
        EXPECT_TRUE(s.problems.empty()) << s.problems.front();
        EXPECT_EQ(s.simulator, defaults.simulator) << "the value shown is the default";
        EXPECT_EQ(s.frame_rate, defaults.frame_rate) << "the value shown is the default";
        EXPECT_EQ(s.host, defaults.host) << "the value shown is the default";
        EXPECT_EQ(s.port, defaults.port) << "the value shown is the default";
    }
    EXPECT_GE(count, 4) << "simulator, frame_rate, host and port are shown";
}
