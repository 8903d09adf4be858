// The "panels =" line of the settings file: read from any place in the file, rewritten in place
// with everything else kept byte for byte.
#include <gtest/gtest.h>

#include "config/PanelsSetting.h"

namespace {

using Names = std::vector<std::string>;

TEST(PanelsSetting, ReadsTheFirstPanelsLine) {
    struct Case {
        const char* text;
        Names names;
    };
    const Case cases[] = {
        {"", {}},
        {"simulator = embedded\n", {}},
        {"# panels = /dev/x\n", {}},
        {"PANELS = /a/b ,/c/d,, \n", {"/a/b", "/c/d"}},
        {"simulator = none\npanels = /a # the radio stack, the autopilot\r\n", {"/a"}},
        {"panels = /a\npanels = /b\n", {"/a"}},
        {"panels =\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_panels_line(c.text), c.names);
    }
}

TEST(PanelsSetting, RewritesOnlyItsOwnLine) {
    struct Case {
        const char* text;
        Names names;
        const char* expect;
    };
    const Case cases[] = {
        {"", {"/a"}, "panels = /a\n"},
        {"# only a comment", {"/a", "/b"}, "# only a comment\npanels = /a, /b\n"},
        {"# top\npanels = /x ; mine\nport = 5400\n",
         {"/y"},
         "# top\npanels = /y  ; mine\nport = 5400\n"},
        {"panels = /x\r\nhost = h\r\n", {}, "panels =\r\nhost = h\r\n"},
        {"panels = /x\n# keep\npanels = /z\nend = 1", {"/y"}, "panels = /y\n# keep\nend = 1"},
        {"# panels = /old\n", {"/a"}, "# panels = /old\npanels = /a\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string out = with_panels_line(c.text, c.names);
        EXPECT_EQ(out, c.expect);
        EXPECT_EQ(parse_panels_line(out), c.names);
    }
}

}  // namespace
