// The switch panel example on the emulated Uno against the real window with the embedded
// simulator, its lists loaded through the window's buttons:
// - the poll round trip as the board meets it, from the poll leaving its UART to the fourth
//   reply byte delivered, against the wire's floor of five byte times (5 x 86.8 us);
// - switch flip to LED lit, on the board's clock and in simulator frames.
// Board time is simulated time paced to the wall clock; late wake-ups of the pacing ("slips")
// are counted, since they stretch the wall-clock figures of a busy machine.
//
//   firmware_bench [SECONDS_OF_POLLING] [FLIPS]      (10 and 20 by default)
#include <QApplication>
#include <QTest>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <filesystem>

#include "app/Console.h"
#include "app/Form1.h"
#include "panel/PanelSession.h"
#include "panel/PortList.h"
#include "simlink/testing/SimTestHooks.h"
#include "tests/ui/ScriptedDialogs.h"
#include "tools/board/Board.h"

namespace fs = std::filesystem;

namespace {

constexpr double kByteSeconds = board::kLinkByteCycles / 16e6;
constexpr int kNavSwitch = 2, kNavLed = 5;

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int flips = argc > 2 ? std::atoi(argv[2]) : 20;
    fs::current_path(TARNWELL_SOURCE_DIR);
    const fs::path runtime =
        fs::temp_directory_path() / ("tarnwell-fwbench-" + std::to_string(getpid()));
    fs::create_directories(runtime);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    console::set_stdout_enabled(false);

    board::Options o;
    o.firmware = std::string(FIRMWARE_DIR) + "/uno/SwitchPanel.elf";
    o.ports_dir = virtual_ports_dir();
    board::Board b(o);
    for (int pin : {2, 3, 4})
        b.set_input(pin, true);
    b.start();
    {
        Form1 form;
        auto* dialogs = ScriptedDialogs::install(form);
        dialogs->answerFile("examples/SwitchPanel/variables.txt");
        form.button4_Click();
        dialogs->answerFile("examples/SwitchPanel/events.txt");
        form.button5_Click();
        simlink::testing::set_sim_variable("LIGHT NAV", "bool", 0);
        // Past the first renewal: every variable polled and subscribed.
        if (!QTest::qWaitFor(
                [&] { return form.panel().startup == 0 && form.panel().resubscribe == 0; },
                60000)) {
            std::fprintf(stderr, "the board's polls never brought a renewal\n");
            return 1;
        }
        QTest::qWait(500);

        // Round trips from the traffic of `seconds` of the example's own polling.
        b.clear_traffic();
        const uint64_t slips_before = b.slips();
        QTest::qWait(seconds * 1000);
        const auto traffic = b.traffic();
        std::vector<double> trips;
        int unanswered = 0;
        for (size_t i = 0; i < traffic.size(); ++i) {
            if (!traffic[i].from_board || traffic[i].value > 99)
                continue;
            size_t k = i + 1, got = 0;
            while (k < traffic.size() && !traffic[k].from_board && got < 4)
                ++k, ++got;
            if (got < 4) {
                ++unanswered;
                continue;
            }
            // The harness hands the poll on when the firmware writes it and puts the reply into
            // the UART as soon as it comes: what lies between is the program's answer (and the
            // pacing step). The wire adds the poll's own byte time and the reply's four, which
            // the UART takes to hand them to the firmware.
            trips.push_back(traffic[k - 1].sim_s - traffic[i].sim_s + 5 * kByteSeconds);
        }
        const double floor = 5 * kByteSeconds;
        std::printf("poll round trip on the emulated Uno, %zu polls (%d unanswered), %llu slips\n",
                    trips.size(), unanswered,
                    static_cast<unsigned long long>(b.slips() - slips_before));
        std::printf("  floor (five byte times)  %8.1f us\n", floor * 1e6);
        std::printf("  p50                      %8.1f us  %.2f x floor\n",
                    percentile(trips, 0.5) * 1e6, percentile(trips, 0.5) / floor);
        std::printf("  p99                      %8.1f us  %.2f x floor\n",
                    percentile(trips, 0.99) * 1e6, percentile(trips, 0.99) / floor);

        // Switch flips: on, wait for the LED, off, wait for it to go out.
        std::vector<double> lit_ms, lit_frames;
        for (int n = 0; n < flips; ++n) {
            for (bool on : {true, false}) {
                const double t0 = b.sim_seconds();
                const uint64_t f0 = simlink::testing::frames_run();
                b.set_input(kNavSwitch, !on);
                if (!QTest::qWaitFor([&] { return b.output(kNavLed) == on; }, 10000)) {
                    std::fprintf(stderr, "the LED did not follow flip %d\n", n);
                    return 1;
                }
                const uint64_t frames = simlink::testing::frames_run() - f0;
                double t1 = 0;
                for (const auto& c : b.changes())
                    if (c.pin == kNavLed && c.level == on)
                        t1 = c.sim_s;
                if (on) {
                    lit_ms.push_back((t1 - t0) * 1e3);
                    lit_frames.push_back(static_cast<double>(frames));
                }
                QTest::qWait(100);
            }
        }
        std::printf("switch flip to LED lit, %d flips (20 ms of it the sketch's debounce)\n",
                    flips);
        std::printf("  p50  %6.1f ms  %4.0f frames\n", percentile(lit_ms, 0.5),
                    percentile(lit_frames, 0.5));
        std::printf("  max  %6.1f ms  %4.0f frames\n", percentile(lit_ms, 1.0),
                    percentile(lit_frames, 1.0));
        std::printf("board ran %.1f s with %llu slips in all\n", b.sim_seconds(),
                    static_cast<unsigned long long>(b.slips()));
    }
    b.stop();
    simlink::testing::reset();
    fs::remove_all(runtime);
    return 0;
}
