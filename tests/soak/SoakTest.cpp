// Long runs of the real window with the embedded simulator against the virtual panel over a real
// pseudo-terminal, bounded in time:
// - Soak: mixed panel traffic while the window thread reloads the lists through the buttons and
//   the user releases and re-selects the port at random; every reply must be well formed and
//   memory, threads and descriptors must not grow.
// - Hangups: the panel goes away in the middle of a handshake, the user reopens the port, and a
//   poll is answered again; nothing may pile up across cycles and a dead port must not spin.
//
// TARNWELL_SOAK_SECONDS (default 15), TARNWELL_SOAK_HANGUPS (default 5) and TARNWELL_SOAK_SEED
// (default: from the clock, always printed) set the run; tools/soak.sh runs them for an hour.
#include <gtest/gtest.h>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "app/Console.h"
#include "app/Form1.h"
#include "media/Radio.h"
#include "media/SimRadio.h"
#include "media/SimSound.h"
#include "panel/PortList.h"
#include "panel/Protocol.h"
#include "simlink/SimConnectVars.h"
#include "simlink/SimEventRequest.h"
#include "simlink/SimVarSet.h"
#include "simlink/testing/SimTestHooks.h"
#include "tests/media/StreamServer.h"
#include "tests/panel/CpuTime.h"
#include "tests/ui/ScriptedDialogs.h"
#include "tests/ui/WindowSupport.h"
#include "tools/panel/PanelProtocol.h"
#include "tools/panel/VirtualPort.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAsan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAsan = true;
#else
constexpr bool kAsan = false;
#endif
#else
constexpr bool kAsan = false;
#endif

#if defined(__SANITIZE_THREAD__)
constexpr bool kTsan = true;
#else
constexpr bool kTsan = false;
#endif

namespace {

using window_test::as_panel;

long env_number(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

// What a leak would make grow.
struct Usage {
    long rss_kb = 0;
    long threads = 0;
    long fds = 0;
};

Usage usage() {
    Usage u;
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:")
            status >> u.rss_kb;
        else if (key == "Threads:")
            status >> u.threads;
        std::getline(status, key);
    }
    for ([[maybe_unused]] auto& e : fs::directory_iterator("/proc/self/fd"))
        ++u.fds;
    return u;
}

std::string describe(const Usage& u) {
    std::ostringstream s;
    s << "VmRSS " << u.rss_kb / 1024.0 << " MB, " << u.threads << " threads, " << u.fds
      << " descriptors";
    return s.str();
}

// Memory a leak would have to exceed. ASan keeps freed blocks in its quarantine (up to 256 MB)
// and ThreadSanitizer grows its shadow and history with use, so there the figures are printed
// but only threads and descriptors are held to a bound.
std::optional<long> rss_bound_kb(long slack_mb) {
    if (kAsan || kTsan)
        return std::nullopt;
    return slack_mb * 1024;
}

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Aborts the process when a thread stops making progress, so a hang fails the run with the
// name of the stuck side instead of running into ctest's timeout.
class Watchdog {
public:
    Watchdog(double run_limit_s, double stall_limit_s)
        : run_limit_(run_limit_s), stall_limit_(stall_limit_s), start_(Clock::now()) {
        beat(window_), beat(panel_);
        thread_ = std::thread([this] { watch(); });
    }
    ~Watchdog() {
        stop_ = true;
        thread_.join();
    }
    // where: what the window thread does next, named in the report of a stall.
    void window_alive(const char* where = nullptr) {
        if (where)
            where_ = where;
        beat(window_);
    }
    void panel_alive() { beat(panel_); }

private:
    using Stamp = std::atomic<Clock::rep>;
    static void beat(Stamp& s) { s = Clock::now().time_since_epoch().count(); }
    static double age(const Stamp& s) {
        return std::chrono::duration<double>(Clock::now().time_since_epoch() -
                                             Clock::duration(s.load()))
            .count();
    }
    void watch() {
        while (!stop_) {
            std::this_thread::sleep_for(100ms);
            const char* stuck = nullptr;
            if (since(start_) > run_limit_)
                stuck = "the whole run";
            else if (age(window_) > stall_limit_)
                stuck = "the window thread";
            else if (age(panel_) > stall_limit_)
                stuck = "the panel side";
            if (stuck) {
                std::fprintf(stderr, "WATCHDOG: %s made no progress in time (window thread: %s)\n",
                             stuck, where_.load());
                std::fflush(stderr);
                // Every thread's stack, when a debugger is at hand, to show where it hangs.
                const std::string gdb = "gdb -p " + std::to_string(getpid()) +
                                        " -batch -ex 'thread apply all bt' 1>&2 2>/dev/null";
                if (std::system("command -v gdb >/dev/null") == 0)
                    (void)std::system(gdb.c_str());
                std::abort();
            }
        }
    }
    const double run_limit_, stall_limit_;
    const Clock::time_point start_;
    Stamp window_{0}, panel_{0};
    std::atomic<const char*> where_{"starting"};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// When something happened that may take a reply away: a renewal of the read subscription
// discards input, a released port hears nothing, a list reload resets the subscription.
class Disturbances {
public:
    enum Kind { Renewal, PortClosed, Reload, kKinds };
    void mark(Kind k) { last_[k] = Clock::now().time_since_epoch().count(); }
    void set_port_down(bool down) {
        port_down_ = down;
        mark(PortClosed);
    }
    // The kind that explains a reply missing from an exchange that started at `start`.
    std::optional<Kind> explain(Clock::time_point start) const {
        if (port_down_)
            return PortClosed;
        const auto from = (start - 2s).time_since_epoch().count();
        for (int k = 0; k < kKinds; ++k)
            if (last_[k].load() >= from)
                return static_cast<Kind>(k);
        return std::nullopt;
    }

private:
    std::atomic<Clock::rep> last_[kKinds] = {};
    std::atomic<bool> port_down_{false};
};

// Lines the program writes, counted rather than kept: an hour of them would be a leak of ours.
class ConsoleWatch {
public:
    explicit ConsoleWatch(Disturbances& d) : d_(d) {}
    long lines() const { return lines_.load(); }
    long lost() const { return lost_.load(); }
    long reopened() const { return reopened_.load(); }

private:
    Disturbances& d_;
    std::atomic<long> lines_{0}, lost_{0}, reopened_{0};
    console::Capture capture_{[this](std::string_view s) {
        ++lines_;
        if (s.starts_with("ADDED DATA DEFINITION"))
            d_.mark(Disturbances::Renewal);
        else if (s.starts_with("PORT LOST "))
            ++lost_;
        else if (s.starts_with("PORT REOPENED "))
            ++reopened_;
    }};
};

class Soak : public ::testing::Test {
protected:
    void SetUp() override {
        home = fs::current_path();
        runtime = home / "runtime-soak";
        fs::remove_all(runtime);
        fs::create_directories(runtime);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        console::set_stdout_enabled(false);
        simlink::testing::reset();
        // The players use the system's output, as for a user: on a machine without a sound
        // card they fall back to a silent one.
        seed = static_cast<uint32_t>(
            env_number("TARNWELL_SOAK_SEED", Clock::now().time_since_epoch().count() & 0x7fffffff));
        std::printf("seed %u (TARNWELL_SOAK_SEED=%u repeats the traffic)\n", seed, seed);
        panel = std::make_unique<panelproto::VirtualPort>(virtual_ports_dir(), "panel");
        form = std::make_unique<Form1>();  // lists the ports, which opens the first
        dialogs = ScriptedDialogs::install(*form);
        form->show();
        ASSERT_TRUE(form->serialPort1->IsOpen());
        ASSERT_EQ(form->serialPort1->PortName, panel->path());
    }
    void TearDown() override {
        form.reset();
        panel.reset();
        simlink::testing::reset();
        console::set_stdout_enabled(true);
    }

    // The user lets go of the port and takes it again; selecting it pauses a second by design.
    void reopen_port(bool release_first) {
        disturbances.set_port_down(true);
        if (release_first)
            form->button10_Click();
        form->button6_Click();
        disturbances.set_port_down(false);
    }

    fs::path home, runtime;
    uint32_t seed = 0;
    Disturbances disturbances;
    ConsoleWatch console_watch{disturbances};
    std::unique_ptr<panelproto::VirtualPort> panel;
    std::unique_ptr<Form1> form;
    ScriptedDialogs* dialogs = nullptr;
};

// ---- soak ----

// Tallies of the panel side.
struct Tally {
    std::atomic<long> exchanges{0}, polls{0}, commands{0}, silent{0};
    std::atomic<long> missing_explained[Disturbances::kKinds] = {};
    std::atomic<long> missing_unexplained{0}, malformed{0}, write_failed{0};
    // Parameter bytes the program took for too late (its final acknowledgement 0, 0): well
    // formed, and what the program must answer when it finds them past their 60 ms; on a
    // machine this loaded (and under a sanitizer) its own thread can be held up that long.
    std::atomic<long> late{0};
    std::mutex m;
    std::vector<std::string> faults;  // the first few, to print
    void fault(std::string what) {
        ++malformed;
        std::lock_guard<std::mutex> g(m);
        if (faults.size() < 20)
            faults.push_back(std::move(what));
    }
};

// The panel's side: random traffic until `stop`; holds still while `hold` is set.
class PanelTraffic {
public:
    PanelTraffic(panelproto::Link& link, uint32_t seed, const Disturbances& d, Watchdog& w,
                 Tally& t)
        : link_(&link), rng_(seed), d_(d), w_(w), t_(t) {}

    // The panel was plugged in again as a new terminal; only while the traffic is held.
    void relink(panelproto::Link& link) { link_ = &link; }

    void run(const std::atomic<bool>& stop, const std::atomic<bool>& hold,
             std::atomic<bool>& holding) {
        while (!stop) {
            w_.panel_alive();
            if (hold) {
                holding = true;
                std::this_thread::sleep_for(20ms);
                continue;
            }
            holding = false;
            try {
                one();
            } catch (const std::exception&) {
                // Writing to the terminal while the program has it closed may fail.
                ++t_.write_failed;
                std::this_thread::sleep_for(50ms);
            }
            ++t_.exchanges;
        }
        holding = true;
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // After a missing reply the program may still be inside a handshake: let its timeouts
    // pass and drop whatever came late, so the next exchange starts in step.
    void missing(Clock::time_point start, const std::string& what) {
        resync();
        if (auto kind = d_.explain(start))
            ++t_.missing_explained[*kind];
        else {
            ++t_.missing_unexplained;
            std::lock_guard<std::mutex> g(t_.m);
            if (t_.faults.size() < 20)
                t_.faults.push_back("unexplained missing reply: " + what);
        }
    }

    void one() {
        // Generous frames: a renewal or a sanitizer may hold the program up for a while.
        const panelproto::Timing timing{.reply_ms = 1000, .frame_ms = 2000};
        const auto start = Clock::now();
        const int roll = pick(0, 99);
        if (roll < 40) {
            const auto i = static_cast<uint8_t>(pick(0, 29));  // the list holds 20
            ++t_.polls;
            auto r = panelproto::poll(*link_, i, timing);
            if (!r.answered)
                return missing(start, "poll " + std::to_string(i));
            if (!r.valid || (i >= 20 && r.word != 0)) {
                std::ostringstream s;
                s << "poll " << int(i) << " got " << int(r.bytes[0]) << " " << int(r.bytes[1])
                  << " " << int(r.bytes[2]) << " " << int(r.bytes[3]);
                t_.fault(s.str());
                resync();
            }
            return;
        }
        if (roll < 52) {
            // Without a reply; a pause after it, since more than two pending bytes are dropped.
            if (roll < 46)
                panelproto::fire_event(*link_, static_cast<uint8_t>(pick(0, 24)));
            else
                panelproto::play_sound(*link_, static_cast<uint8_t>(pick(0, 3)));
            ++t_.silent;
            std::this_thread::sleep_for(150ms);
            return;
        }
        ++t_.commands;
        uint8_t command;
        uint8_t id;
        std::optional<Bytes> parameter;
        if (roll < 62) {
            command = panelproto::kSetVariable;
            id = static_cast<uint8_t>(pick(0, 5));
            parameter = panelproto::float_bytes(static_cast<float>(pick(2800, 3100)) / 100);
        } else if (roll < 72) {
            command = panelproto::kEventWithParameter;
            id = static_cast<uint8_t>(pick(0, 24));
            if (pick(0, 1))
                parameter =
                    panelproto::float_bytes(static_cast<float>(pick(118000, 136975)) / 1000);
            else
                parameter = Bytes(static_cast<size_t>(pick(1, panel::protocol::kMaxParameter)),
                                  static_cast<uint8_t>(pick(0, 255)));
        } else if (roll < 80) {
            command = panelproto::kRadio;
            id = static_cast<uint8_t>(pick(0, 1) ? pick(0, 3)
                                                 : pick(panel::protocol::radio::kStop,
                                                        panel::protocol::radio::kPlayCurrent));
        } else if (roll < 90) {
            command = panelproto::kVoice;
            id = static_cast<uint8_t>(pick(0, 2) ? pick(0, 11)
                                                 : pick(panel::protocol::voice::kVolumeUp,
                                                        panel::protocol::voice::kVolume100));
        } else {
            command = panelproto::kSoundControl;
            id = static_cast<uint8_t>(
                pick(panel::protocol::sound::kStop, panel::protocol::sound::kVolume100));
        }
        const auto x = parameter
                           ? panelproto::parameter_command(*link_, command, id, *parameter, timing)
                           : panelproto::id_command(*link_, command, id, timing);
        const std::string what = std::to_string(command) + " id " + std::to_string(id);
        if (x.outcome == panelproto::Outcome::NoAck || x.outcome == panelproto::Outcome::NoEcho ||
            x.outcome == panelproto::Outcome::NoFinalAck)
            return missing(start, what + ": " + panelproto::describe(x.outcome));
        const Bytes expect =
            parameter ? Bytes{command, 0, id, 0, command, 0, command, 0} : Bytes{command, 0, id, 0};
        if (parameter && x.received == Bytes{command, 0, id, 0, command, 0, 0, 0}) {
            ++t_.late;
            resync();
            return;
        }
        if (x.outcome != panelproto::Outcome::Done || x.received != expect) {
            std::ostringstream s;
            s << what << ": " << panelproto::describe(x.outcome) << ", got";
            for (uint8_t b : x.received)
                s << " " << int(b);
            t_.fault(s.str());
            resync();
        }
    }

    void resync() {
        std::this_thread::sleep_for(900ms);
        link_->drain();
    }

    panelproto::Link* link_;
    std::mt19937 rng_;
    const Disturbances& d_;
    Watchdog& w_;
    Tally& t_;
};

TEST_F(Soak, MixedTrafficWithReloadsAndPortReopens) {
    const double seconds = static_cast<double>(env_number("TARNWELL_SOAK_SECONDS", 15));
    const double warm_up = std::max(4.0, std::min(60.0, seconds / 10));
    Watchdog watchdog(seconds + 120, 60);

    // Three stations on the local stream server, the example lists, the example sounds. Each
    // station reload moves to a fresh server so the old one's finished connections are reaped.
    auto server = std::make_unique<StreamServer>();
    const fs::path stations = home / "soak-stations.txt";
    auto write_stations = [&] {
        std::ofstream(stations) << "Low," << server->url("/330") << "\nMid," << server->url("/440")
                                << "\nHigh," << server->url("/550") << "\n";
    };
    const std::string examples = (home / "examples").string();
    auto reload = [&](int which) {
        const char* names[] = {"reloading variables", "reloading events", "reloading stations",
                               "reloading phrases", "reloading sounds"};
        watchdog.window_alive(names[which]);
        disturbances.mark(Disturbances::Reload);
        switch (which) {
            case 0:
                dialogs->answerFile(examples + "/variables.txt");
                form->button4_Click();
                break;
            case 1:
                dialogs->answerFile(examples + "/events.txt");
                form->button5_Click();
                break;
            case 2: {
                auto fresh = std::make_unique<StreamServer>();
                std::swap(server, fresh);
                write_stations();
                dialogs->answerFile(stations.string());
                form->button11_Click();
                break;  // the old server goes here, dropping whatever still streamed from it
            }
            case 3:
                dialogs->answerFile(examples + "/phrases.txt");
                form->button7_Click();
                break;
            case 4:
                dialogs->answerFolder(examples + "/sounds");
                form->button9_Click();
                break;
        }
        disturbances.mark(Disturbances::Reload);
    };
    for (int which = 0; which < 5; ++which)
        reload(which);
    ASSERT_EQ(form->SimRecs.size(), 20u);
    ASSERT_EQ(form->SimEvents.size(), 20u);
    ASSERT_EQ(form->SimRadioStations.size(), 3u);
    ASSERT_EQ(form->SimVoice.size(), 10u);
    ASSERT_EQ(form->SimSoundFiles.size(), 3u);
    dialogs->clearMessages();

    // Each player and the synthesizer once before the warm-up, so that what they allocate on
    // first use is not taken for growth.
    watchdog.window_alive("priming the players");
    as_panel([&] {
        panelproto::id_command(*panel, panelproto::kRadio, 0);
        panelproto::id_command(*panel, panelproto::kVoice, 0);
        panelproto::play_sound(*panel, 0);
        return 0;
    });

    Tally tally;
    std::atomic<bool> stop{false}, hold{false}, holding{false};
    PanelTraffic traffic(*panel, seed, disturbances, watchdog, tally);
    std::thread panel_side([&] { traffic.run(stop, hold, holding); });

    auto hold_traffic = [&] {
        watchdog.window_alive("holding the traffic");
        hold = true;
        while (!holding) {
            watchdog.window_alive();
            QTest::qWait(20);
        }
    };
    // Media stopped, traffic held, workers idle: the figures of a quiet moment.
    auto quiet_usage = [&] {
        hold_traffic();
        SimRadio::Stop();
        form->radio->scanning = false;
        SimSound::Stop();
        for (int k = 0; k < 30; ++k) {
            watchdog.window_alive();
            QTest::qWait(100);
        }
        const Usage u = usage();
        hold = false;
        return u;
    };

    std::mt19937 rng(seed + 1);
    auto after = [&](double lo, double hi) {
        return Clock::now() +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                   std::uniform_real_distribution<double>(lo, hi)(rng)));
    };
    const auto start = Clock::now();
    auto next_reload = after(2, 4), next_reopen = after(3, 8), next_replug = after(4, 8);
    std::optional<Usage> warm;
    long reloads = 0, reopens = 0, replugs = 0;
    Clock::time_point warm_at;
    const double report_every = std::max(30.0, seconds / 12);
    double next_report = report_every;
    // Resident memory sampled once a second under traffic, and at a quiet moment halfway.
    long peak_kb = 0;
    double next_sample = 0;
    std::optional<Usage> middle;
    while (since(start) < seconds) {
        watchdog.window_alive("handling events");
        QTest::qWait(20);
        if (since(start) >= next_sample) {
            peak_kb = std::max(peak_kb, usage().rss_kb);
            next_sample += 1;
        }
        if (warm && !middle && since(start) >= seconds / 2) {
            middle = quiet_usage();
            std::printf("halfway (%.0f s): %s\n", since(start), describe(*middle).c_str());
        }
        if (since(start) >= next_report) {
            std::printf("%4.0f s: %s, %ld exchanges\n", since(start), describe(usage()).c_str(),
                        tally.exchanges.load());
            std::fflush(stdout);
            next_report += report_every;
        }
        if (!warm && since(start) >= warm_up) {
            warm = quiet_usage();
            warm_at = Clock::now();
            std::printf("after warm-up (%.0f s): %s\n", since(start), describe(*warm).c_str());
        }
        if (Clock::now() >= next_reload) {
            reload(std::uniform_int_distribution<int>(0, 4)(rng));
            ++reloads;
            next_reload = after(2, 4);
        }
        if (Clock::now() >= next_reopen) {
            watchdog.window_alive("reopening the port");
            const bool release = std::uniform_int_distribution<int>(0, 1)(rng);
            if (release) {
                // Released for a while, then taken again.
                disturbances.set_port_down(true);
                form->button10_Click();
                const auto back = after(0, 1.5);
                while (Clock::now() < back) {
                    watchdog.window_alive();
                    QTest::qWait(20);
                }
            }
            reopen_port(false);
            EXPECT_TRUE(form->serialPort1->IsOpen());
            ++reopens;
            next_reopen = after(3, 8);
        }
        if (Clock::now() >= next_replug) {
            // The cable is pulled and, a moment later, plugged in again: the program must
            // close the dead port and take the new one at the same path by itself.
            hold_traffic();
            watchdog.window_alive("unplugging the panel");
            disturbances.set_port_down(true);
            panel.reset();
            EXPECT_TRUE(QTest::qWaitFor([&] { return form->serialPort1->IsLost(); }, 5000))
                << "the unplug went unseen";
            const auto back = after(0, 1.5);
            while (Clock::now() < back) {
                watchdog.window_alive();
                QTest::qWait(20);
            }
            panel = std::make_unique<panelproto::VirtualPort>(virtual_ports_dir(), "panel");
            traffic.relink(*panel);
            watchdog.window_alive("waiting for the panel to be taken again");
            EXPECT_TRUE(QTest::qWaitFor([&] { return form->serialPort1->IsOpen(); }, 5000))
                << "the re-plugged panel was not taken again";
            disturbances.set_port_down(false);
            hold = false;
            ++replugs;
            next_replug = after(10, 20);
        }
    }
    ASSERT_TRUE(warm);
    const Usage end = quiet_usage();
    stop = true;
    while (!holding) {
        watchdog.window_alive();
        QTest::qWait(20);
    }
    panel_side.join();

    // The port still works after all of it.
    auto r = as_panel([&] { return panelproto::poll(*panel, 21); });
    EXPECT_TRUE(r.answered && r.valid);

    const double measured = std::chrono::duration<double>(Clock::now() - warm_at).count();
    std::printf(
        "soak: %.0f s, seed %u: %ld exchanges (%ld polls, %ld handshakes, %ld without reply), "
        "%ld reloads, %ld port reopens, %ld re-plugs (%ld ports lost, %ld reopened by "
        "themselves), %ld console lines\n",
        since(start), seed, tally.exchanges.load(), tally.polls.load(), tally.commands.load(),
        tally.silent.load(), reloads, reopens, replugs, console_watch.lost(),
        console_watch.reopened(), console_watch.lines());
    std::printf(
        "missing replies: %ld while renewing, %ld while the port was closed, %ld around a reload, "
        "%ld unexplained; %ld malformed; %ld parameters taken for too late; %ld writes failed\n",
        tally.missing_explained[Disturbances::Renewal].load(),
        tally.missing_explained[Disturbances::PortClosed].load(),
        tally.missing_explained[Disturbances::Reload].load(), tally.missing_unexplained.load(),
        tally.malformed.load(), tally.late.load(), tally.write_failed.load());
    std::printf("at the end: %s (%+.1f MB, %+ld threads, %+ld descriptors over %.0f s)\n",
                describe(end).c_str(), (end.rss_kb - warm->rss_kb) / 1024.0,
                end.threads - warm->threads, end.fds - warm->fds, measured);
    std::printf("rss: start %.1f MB, middle %.1f MB, end %.1f MB, highest under traffic %.1f MB\n",
                warm->rss_kb / 1024.0, middle ? middle->rss_kb / 1024.0 : 0.0, end.rss_kb / 1024.0,
                peak_kb / 1024.0);
    for (const auto& f : tally.faults)
        ADD_FAILURE() << f;
    EXPECT_EQ(tally.malformed.load(), 0);
    EXPECT_EQ(tally.missing_unexplained.load(), 0);
    // Now and then under load, never the rule: a program that took every parameter for too late
    // would fail here. One in a hundred, and at least one: a short run has too few handshakes
    // for a share, and on two busy cores one parameter's bytes may come after the 60 ms window.
    EXPECT_LE(tally.late.load(), std::max(1L, tally.commands.load() / 100));
    EXPECT_GT(tally.polls.load(), 0);
    EXPECT_EQ(console_watch.lost(), replugs);
    EXPECT_EQ(console_watch.reopened(), replugs);
    // A leaked thread or descriptor per reload, reopen or command would pass these at once;
    // the slack covers players starting their threads lazily.
    EXPECT_LE(end.threads, warm->threads + 2);
    EXPECT_LE(end.fds, warm->fds + 2);
    // 128 MB: the players' caches and the allocator moved the figure by up to 65 MB either way
    // in a ten-minute run (docs/soak.md); a leak of 2 KB per exchange breaks it within the hour.
    if (auto bound = rss_bound_kb(128)) {
        EXPECT_LE(end.rss_kb - warm->rss_kb, *bound);
    }
}

// Bytes the panel sent while the user had the port released are stale: once the port is
// selected again the program must not act on them. Here a set command sent meanwhile; the
// program answering it would put its acknowledgement in front of the poll's reply.
TEST_F(Soak, BytesSentWhileReleasedAreNotActedOn) {
    const long rounds = std::max(3L, env_number("TARNWELL_SOAK_STALE", 4));
    long acted = 0;
    for (long k = 0; k < rounds; ++k) {
        form->button10_Click();
        const uint8_t stale[] = {panelproto::kSetVariable};
        panel->send(stale, 1);
        reopen_port(false);
        ASSERT_TRUE(form->serialPort1->IsOpen());
        const Bytes back = as_panel([&] {
            std::this_thread::sleep_for(100ms);  // an acknowledgement would be here by now
            Bytes got;
            uint8_t b;
            while (panel->receive(&b, 1, 600))
                got.push_back(b);
            return got;
        });
        if (!back.empty()) {
            ++acted;
            std::ostringstream s;
            for (uint8_t b : back)
                s << " " << int(b);
            ADD_FAILURE() << "round " << k << ": the program answered a stale byte:" << s.str();
        }
        auto r = as_panel([&] { return panelproto::poll(*panel, 3); });
        EXPECT_TRUE(r.answered && r.valid) << "round " << k;
    }
    std::printf("stale bytes acted on in %ld of %ld reopens\n", acted, rounds);
}

// ---- hangups ----

TEST_F(Soak, HangupInAHandshakeThenReopen) {
    const long cycles = std::max(3L, env_number("TARNWELL_SOAK_HANGUPS", 5));
    const long warm_cycles = std::min(50L, std::max(2L, cycles / 10));
    Watchdog watchdog(cycles * 10.0 + 60, 60);
    SimVarSet::clear();
    form->SimRecSet.publish({std::make_shared<SimVarSet>(0, "KOHLSMAN SETTING HG:1", "inHg")});

    double dead_cpu = 0, dead_time = 0, worst = 0;
    long bad_polls = 0, bad_openings = 0, replugs = 0, released = 0, reopened_after_release = 0;
    std::optional<Usage> warm;
    const auto start = Clock::now();
    for (long k = 0; k < cycles; ++k) {
        // One thread does both sides here; every exchange below is bounded on its own.
        watchdog.window_alive();
        watchdog.panel_alive();
        auto r = as_panel([&] { return panelproto::poll(*panel, static_cast<uint8_t>(k % 20)); });
        if (!(r.answered && r.valid)) {
            ++bad_polls;
            ADD_FAILURE() << "cycle " << k << ": poll after reopening not answered correctly";
        }

        // The panel starts a handshake and goes away in its middle: after the acknowledgement
        // of an id command, or after the echo (or the size's acknowledgement) of a parameter
        // command.
        const bool id_handshake = k % 2 == 0;
        const uint8_t commands[] = {panelproto::kRadio, panelproto::kVoice,
                                    panelproto::kSoundControl, panelproto::kSetVariable,
                                    panelproto::kEventWithParameter};
        const uint8_t c = id_handshake ? commands[(k / 2) % 3] : commands[3 + (k / 2) % 2];
        const bool opened = as_panel([&] {
            panel->drain();
            auto step = [&](uint8_t b, Bytes expect) {
                panel->send(&b, 1);
                Bytes got(2);
                return panel->receive(got.data(), 2, 2000) && got == expect;
            };
            if (!step(c, {c, 0}))
                return false;
            if (id_handshake)
                return true;
            if (!step(0, {0, 0}))
                return false;
            return k % 4 == 1 || step(4, {c, 0});
        });
        if (!opened) {
            ++bad_openings;
            ADD_FAILURE() << "cycle " << k << ": handshake " << int(c) << " did not open";
        }
        panel.reset();  // the hangup
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->serialPort1->IsLost(); }, 3000))
            << "cycle " << k;
        EXPECT_FALSE(form->serialPort1->IsOpen()) << "cycle " << k;
        QTest::qWait(450);  // the handshake's read times out; its writes fail
        const double cpu0 = cpu_seconds();
        const auto t0 = Clock::now();
        QTest::qWait(300);
        const double cpu = cpu_seconds() - cpu0, t = since(t0);
        dead_cpu += cpu, dead_time += t, worst = std::max(worst, cpu / t);

        // Plugged in again. Two cycles in three the program takes it back by itself (and in
        // one of those the user also presses Comm Port, as before); in the third the user
        // released the lost port first, so it stays closed until the user takes it.
        const int way = static_cast<int>(k % 3);
        if (way == 2) {
            form->button10_Click();
            ++released;
        }
        panel = std::make_unique<panelproto::VirtualPort>(virtual_ports_dir(), "panel");
        if (way == 2) {
            QTest::qWait(3 * SerialPort::kWatchPeriodMs);
            if (form->serialPort1->IsOpen()) {
                ++reopened_after_release;
                ADD_FAILURE() << "cycle " << k << ": a released port was opened again";
            }
            reopen_port(false);
        } else {
            if (QTest::qWaitFor([&] { return form->serialPort1->IsOpen(); }, 3000))
                ++replugs;
            else
                ADD_FAILURE() << "cycle " << k << ": the re-plugged panel was not taken again";
            if (way == 1)
                reopen_port(false);
        }
        ASSERT_TRUE(form->serialPort1->IsOpen()) << "cycle " << k;
        EXPECT_FALSE(form->serialPort1->IsHungUp()) << "cycle " << k;
        if (k + 1 == warm_cycles) {
            warm = usage();
            std::printf("after %ld cycles: %s\n", warm_cycles, describe(*warm).c_str());
        }
    }
    auto r = as_panel([&] { return panelproto::poll(*panel, 7); });
    EXPECT_TRUE(r.answered && r.valid);
    EXPECT_EQ(r.bytes, (std::array<uint8_t, 4>{7, 0, 0, 248}));

    ASSERT_TRUE(warm);
    const Usage end = usage();
    std::printf("hangups: %ld cycles in %.0f s; polls wrong %ld, handshakes not opened %ld\n",
                cycles, since(start), bad_polls, bad_openings);
    std::printf(
        "re-plugs: %ld taken back by the program, %ld released while lost (%ld of them opened "
        "again); console: %ld ports lost, %ld reopened by themselves\n",
        replugs, released, reopened_after_release, console_watch.lost(), console_watch.reopened());
    std::printf("dead port: %.3f s CPU in %.1f s (%.1f%%, worst cycle %.1f%%)\n", dead_cpu,
                dead_time, 100 * dead_cpu / dead_time, 100 * worst);
    std::printf("at the end: %s (%+.1f MB, %+ld threads, %+ld descriptors over %ld cycles)\n",
                describe(end).c_str(), (end.rss_kb - warm->rss_kb) / 1024.0,
                end.threads - warm->threads, end.fds - warm->fds, cycles - warm_cycles);
    EXPECT_EQ(console_watch.lost(), cycles);
    EXPECT_EQ(console_watch.reopened(), replugs);
    // A receive thread spinning on the dead port would take a whole core.
    EXPECT_LT(dead_cpu / dead_time, 0.33);
    EXPECT_LE(end.threads, warm->threads + 1);
    EXPECT_LE(end.fds, warm->fds + 1);
    if (auto bound = rss_bound_kb(8)) {
        EXPECT_LE(end.rss_kb - warm->rss_kb, *bound);
    }
}

}  // namespace
