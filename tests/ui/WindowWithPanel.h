#pragma once
// The real window on the simulator tarnwell-sim.cfg names, with a virtual panel as the first
// port listed (our own ports folder), and what tests of such a window ask most: loading a list
// through its button, finding a readable variable, polling it as the panel does.

#include <QTest>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "encoding/ValueWord.h"
#include "panel/PortList.h"
#include "tests/support/ConsoleLines.h"
#include "tests/ui/WindowSupport.h"
#include "tools/panel/PanelProtocol.h"
#include "tools/panel/VirtualPort.h"

namespace window_test {

// The position of name in a list file, counting lines from 0; -1 when absent.
inline int position_in(const std::string& file, const std::string& name) {
    std::ifstream in(file);
    int i = 0;
    for (std::string line; std::getline(in, line); ++i)
        if (line.substr(0, line.find(',')) == name)
            return i;
    return -1;
}

class WindowWithPanel {
protected:
    // Writes tarnwell-sim.cfg, makes the panel and shows the window.
    void open_window(const std::string& config) {
        const std::filesystem::path runtime = std::filesystem::current_path() / "runtime";
        std::filesystem::remove_all(runtime);
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        std::ofstream("tarnwell-sim.cfg") << config;
        panel_.emplace(virtual_ports_dir(), "panel");
        shown_.emplace();
    }

    void close_window() {
        shown_.reset();
        panel_.reset();
        simlink::testing::reset();
        std::remove("tarnwell-sim.cfg");
    }

    Form1& form() { return *shown_->form; }

    void load(void (Form1::*button)(), const std::string& file) {
        shown_->dialogs->answerFile((std::filesystem::current_path() / file).string());
        (form().*button)();
    }

    // The position of a readable variable in the loaded list, or -1.
    int readable(const std::string& name) {
        const auto recs = form().SimRecs.snapshot();
        for (size_t i = 0; i < recs->size(); ++i)
            if ((*recs)[i]->SimVar == name)
                return static_cast<int>(i);
        return -1;
    }

    // The value a poll of position i brings, or nothing when the reply went missing (a renewal
    // swallows polls) or came garbled.
    std::optional<double> poll(int i) {
        const auto r = as_panel([&] { return panelproto::poll(*panel_, static_cast<uint8_t>(i)); });
        if (!r.answered || !r.valid)
            return std::nullopt;
        return Decode(r.word);
    }

    // Polls position i until its value is within tol of want.
    bool polls_as(int i, double want, double tol, int ms = 10000) {
        return QTest::qWaitFor(
            [&] {
                const auto v = poll(i);
                return v && std::fabs(*v - want) <= tol;
            },
            ms);
    }

    // Polls every position in polled until the renewal has subscribed them and the altitude
    // (one of them) reads above 100 ft: the simulator's values flow.
    bool polled_into_flight(const std::vector<int>& polled, int altitude) {
        return QTest::qWaitFor(
            [&] {
                for (int i : polled)
                    poll(i);
                const auto alt = poll(altitude);
                return form().panel().startup == 0 && form().panel().resubscribe == 0 && alt &&
                       *alt > 100;
            },
            30000);
    }

    test_support::ConsoleLines console_{true};
    std::optional<panelproto::VirtualPort> panel_;
    std::optional<ShownForm> shown_;
};

}  // namespace window_test
