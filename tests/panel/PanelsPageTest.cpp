// The Panels page of the real window, offscreen, over virtual ports: the chosen panels are read
// from and written to the settings file with its other lines kept, ticking and unticking Use
// opens and closes a panel, every panel gets only its own replies, Release Port and the selector
// keep to the selector's port, and a remembered panel plugged in later opens by itself.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/Console.h"
#include "app/Form1.h"
#include "app/PanelsPage.h"
#include "config/PanelsSetting.h"
#include "panel/PanelGroup.h"
#include "panel/PanelSession.h"
#include "panel/PortList.h"
#include "simlink/SimConnectVars.h"
#include "simlink/SimEventRequest.h"
#include "simlink/SimVarSet.h"
#include "simlink/testing/SimTestHooks.h"
#include "tests/support/ConsoleLines.h"
#include "tests/support/DataNames.h"
#include "tests/ui/WindowSupport.h"
#include "tools/panel/PanelProtocol.h"
#include "tools/panel/VirtualPort.h"

namespace fs = std::filesystem;
using window_test::as_panel;

namespace {

class PanelsPage_ : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = window_test::fresh_start();
        fs::create_directories(virtual_ports_dir());
    }
    void TearDown() override {
        form.reset();
        ports.clear();
        fs::remove(settings);
        simlink::testing::reset();
        console::set_stdout_enabled(true);
    }
    // A virtual port; the ports are listed in name order, so "a" is the selector's.
    panelproto::VirtualPort& plug(const std::string& name) {
        ports[name] = std::make_unique<panelproto::VirtualPort>(virtual_ports_dir(), name);
        return *ports[name];
    }
    std::string path(const std::string& name) { return virtual_ports_dir() + "/" + name; }
    void make_form(const std::string& settings_text) {
        std::ofstream(settings) << settings_text;
        form = std::make_unique<Form1>();
        ASSERT_TRUE(form->serialPort1->IsOpen());
        ASSERT_EQ(form->serialPort1->PortName, path("a"));
    }
    PanelsPage& page() { return *form->panelsPage; }
    bool group_open(const std::string& name) {
        const SerialPort* p = page().group().port(path(name));
        return p && p->IsOpen();
    }
    QTableWidgetItem* cell(const std::string& name, int column) {
        const int row = page().row_of(path(name));
        return row < 0 ? nullptr : page().table->item(row, column);
    }
    std::string state(const std::string& name) {
        page().update_rows();
        auto* c = cell(name, PanelsPage::kStateColumn);
        return c ? c->text().toStdString() : "<no row>";
    }
    bool ticked(const std::string& name) {
        auto* c = cell(name, PanelsPage::kUseColumn);
        return c && c->checkState() == Qt::Checked;
    }
    // Ticks or unticks Use as the user does, through the table's item.
    void tick(const std::string& name, bool on) {
        auto* c = cell(name, PanelsPage::kUseColumn);
        ASSERT_NE(c, nullptr) << name;
        c->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }

    fs::path runtime;
    const fs::path settings = fs::current_path() / "tarnwell-sim.cfg";
    test_support::ConsoleLines captured;
    std::map<std::string, std::unique_ptr<panelproto::VirtualPort>> ports;
    std::unique_ptr<Form1> form;
};

// Start: the remembered panel opens, the selector keeps the first port, a port nobody chose is
// listed but left alone. Ticking and unticking rewrite the one line, keeping the rest of the
// file, and a new window reads the line back.
TEST_F(PanelsPage_, ChosenPanelsAreRememberedWithTheFilesOtherLinesKept) {
    plug("a");
    auto& b = plug("b");
    auto& c = plug("c");
    const std::string before = "# my settings\nsimulator = embedded  ; the demo aircraft\n";
    const std::string after = "\n# the end\n";
    make_form(before + "panels = " + path("b") + "   # my radio stack\r" + after);

    EXPECT_EQ(page().chosen(), std::vector<std::string>{path("b")});
    EXPECT_TRUE(group_open("b"));
    EXPECT_TRUE(b.wait_opened(2000));
    EXPECT_FALSE(page().group().holds(path("c")));
    EXPECT_FALSE(c.wait_opened(0)) << "a port nobody chose was opened";
    EXPECT_FALSE(page().group().holds(path("a"))) << "the selector's port opened twice";

    struct Row {
        const char* port;
        bool use;
        const char* state;
    };
    for (const Row& r :
         {Row{"a", false, "open"}, Row{"b", true, "open"}, Row{"c", false, "closed"}}) {
        SCOPED_TRACE(r.port);
        EXPECT_EQ(ticked(r.port), r.use);
        EXPECT_EQ(state(r.port), r.state);
        EXPECT_EQ(cell(r.port, PanelsPage::kPortColumn)->text().toStdString(), r.port);
        EXPECT_EQ(cell(r.port, PanelsPage::kStableColumn)->text().toStdString(), path(r.port));
    }

    tick("c", true);
    EXPECT_TRUE(group_open("c"));
    EXPECT_TRUE(c.wait_opened(2000));
    EXPECT_EQ(test_support::slurp(settings),
              before + "panels = " + path("b") + ", " + path("c") + "  # my radio stack\r" + after);

    tick("b", false);
    EXPECT_FALSE(page().group().holds(path("b")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !b.wait_opened(0); }, 2000));
    EXPECT_EQ(state("b"), "closed");
    EXPECT_EQ(test_support::slurp(settings),
              before + "panels = " + path("c") + "  # my radio stack\r" + after);

    // Unticking the selector's port closes it like Release Port.
    tick("a", true);
    EXPECT_TRUE(form->serialPort1->IsOpen());
    EXPECT_FALSE(page().group().holds(path("a")));
    tick("a", false);
    EXPECT_FALSE(form->serialPort1->IsOpen());
    EXPECT_EQ(state("a"), "closed");
    EXPECT_TRUE(group_open("c"));

    form.reset();
    EXPECT_FALSE(c.wait_opened(0));
    make_form(test_support::slurp(settings));
    EXPECT_EQ(page().chosen(), std::vector<std::string>{path("c")});
    EXPECT_TRUE(group_open("c"));
    EXPECT_FALSE(page().group().holds(path("b")));
}

// Two panels beside the selector's: each gets the reply to its own poll and nothing else; the
// console names the port of a panel other than the selector's; Release Port closes only the
// selector's port; the selector taking a group panel's port takes it over, and the chosen port
// it left becomes a group panel again.
TEST_F(PanelsPage_, RepliesGoToTheAskerAndTheSelectorsControlsKeepToItsPort) {
    auto& a = plug("a");
    auto& b = plug("b");
    auto& c = plug("c");
    make_form("panels = " + path("b") + ", " + path("c") + "\n");
    ASSERT_TRUE(group_open("b") && group_open("c"));
    SharedList<SimConnectVars>::Records recs;
    for (const char* name : {"PLANE ALTITUDE", "COM ACTIVE FREQUENCY:1", "AIRSPEED INDICATED"})
        recs.push_back(std::make_shared<SimConnectVars>(name, "number", 3));
    form->SimRecs.publish(std::move(recs));

    struct Ask {
        const char* port;
        uint8_t position;
    };
    for (const Ask& ask : {Ask{"a", 0}, Ask{"b", 1}, Ask{"c", 2}, Ask{"b", 2}}) {
        SCOPED_TRACE(ask.port);
        auto& asker = *ports[ask.port];
        auto r = as_panel([&] { return panelproto::poll(asker, ask.position); });
        ASSERT_TRUE(r.answered);
        EXPECT_EQ(r.bytes[0], ask.position);
        for (auto& [name, other] : ports) {
            uint8_t stray;
            if (name != ask.port) {
                EXPECT_FALSE(other->receive(&stray, 1, 20)) << "a reply went to " << name;
            }
        }
    }
    page().update_rows();
    EXPECT_EQ(cell("b", PanelsPage::kLastColumn)->text(), "2");
    EXPECT_EQ(page().group().session(path("b"))->figures.commands.load(), 2u);

    const size_t from = captured.size();
    as_panel([&] {
        panelproto::fire_event(c, 0);
        return 0;
    });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return captured.saw(path("c") + ": No event 0 in the event list, which holds 0 events",
                                from);
        },
        2000));
    as_panel([&] {
        panelproto::fire_event(a, 0);
        return 0;
    });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return captured.saw("No event 0 in the event list, which holds 0 events", from); },
        2000));

    form->button10_Click();  // Release Port
    EXPECT_FALSE(form->serialPort1->IsOpen());
    EXPECT_TRUE(group_open("b") && group_open("c"));
    EXPECT_TRUE(as_panel([&] { return panelproto::poll(b, 1); }).answered);

    // The selector takes c; c is open once, on the selector. Then back to a: c is chosen, so
    // it goes back to the group.
    form->comboBox1->setCurrentIndex(2);
    EXPECT_EQ(form->serialPort1->PortName, path("c"));
    EXPECT_TRUE(form->serialPort1->IsOpen());
    EXPECT_FALSE(page().group().holds(path("c")));
    EXPECT_TRUE(as_panel([&] { return panelproto::poll(c, 1); }).answered);
    form->comboBox1->setCurrentIndex(0);
    EXPECT_EQ(form->serialPort1->PortName, path("a"));
    EXPECT_TRUE(group_open("c"));
    EXPECT_TRUE(as_panel([&] { return panelproto::poll(c, 1); }).answered);
}

// A remembered panel plugged in after the window opened opens by itself (the folder is watched,
// not polled), and one unplugged and plugged back is opened again while the other polls on.
TEST_F(PanelsPage_, ARememberedPanelPluggedInLaterOpensByItself) {
    plug("a");
    make_form("panels = " + path("d") + ", " + path("e") + "\n");
    EXPECT_FALSE(page().group().holds(path("d")));
    auto& d = plug("d");
    EXPECT_TRUE(QTest::qWaitFor([&] { return group_open("d"); }, 2000));
    EXPECT_TRUE(d.wait_opened(1000));
    EXPECT_EQ(state("d"), "open");
    plug("f");  // nobody chose it
    auto& e = plug("e");
    EXPECT_TRUE(QTest::qWaitFor([&] { return group_open("e"); }, 2000));
    EXPECT_TRUE(e.wait_opened(1000));
    EXPECT_FALSE(page().group().holds(path("f")));
    EXPECT_FALSE(ports["f"]->wait_opened(0));

    ports.erase("d");  // unplugged
    EXPECT_TRUE(QTest::qWaitFor([&] { return state("d") == "lost, waiting for it"; }, 2000));
    EXPECT_TRUE(as_panel([&] { return panelproto::poll(e, 0); }).answered);
    auto& back = plug("d");
    EXPECT_TRUE(QTest::qWaitFor([&] { return state("d") == "open"; }, 2000));
    EXPECT_TRUE(as_panel([&] { return panelproto::poll(back, 0); }).answered);
}

}  // namespace
