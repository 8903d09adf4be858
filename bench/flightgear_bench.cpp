// FlightGear to the panel, against a running FlightGear (tools/flightgear-bench.sh starts one at
// 30 and at 60 fps and runs this):
//
//  1. A property changed inside FlightGear until the first panel reply that carries it.
//     FlightGear side: a Nasal timer runs once a frame, stamps every frame with systime() (the
//     wall clock), and every 5 to 9 frames sets the altimeter setting
//     (/instrumentation/altimeter/setting-inhg, KOHLSMAN SETTING HG) to a new value, stamping the
//     moment just before the set. Tarnwell side: the real window on Qt's offscreen platform,
//     connected to FlightGear through tarnwell-sim.cfg, its port open on a virtual panel (a
//     pseudo-terminal), a list of 100 variables loaded through its button and all polled active
//     (the c172p's altitude, speeds and the like change every frame, so the link carries a full
//     frame of traffic); the panel then polls the altimeter position over and over and stamps each
//     reply with the wall clock as it comes back, one poll every half millisecond or so (a
//     poll's five bytes take 0.43 ms on a 115200-baud line). Both stamps are CLOCK_REALTIME on this
//     machine. Included: the rest of FlightGear's frame after the set, FlightGear's wait for the
//     point of its next frame where its HTTP server sends listener changes, the loopback socket,
//     Tarnwell's link thread, the message to the window thread and its dispatch, and the poll
//     that answers (up to one poll interval, half a millisecond). Not included: a real panel's scan
//     of its other positions (it polls this one only), and the reply's own 0.35 ms on a real
//     serial line (a pseudo-terminal has no baud rate).
//     A second, plain WebSocket client on a thread of its own (the reference) listens to the same
//     property and stamps when each change arrives: from the set to there is FlightGear's share,
//     from there to the panel's reply Tarnwell's.
//     Frames: the period is the median of FlightGear's own frame stamps; "frame starts" counts the
//     Nasal stamps of later frames that fell between the set and the reply.
//
//  2. 100 properties that the Nasal timer sets every frame to the call's number, read by
//     Tarnwell's FlightGear backend (the link thread and the building of its data messages;
//     nothing else of Tarnwell's runs in that part) for SECONDS: the frames whose values never
//     reached a data message, messages mixing two frames, and the process's CPU. The timer also
//     stamps each call with FlightGear's frame time (/sim/time/elapsed-sec), so two calls in one
//     frame (FlightGear sends a listener's value once a frame, so the first of the two never
//     leaves FlightGear) are told from a frame lost on the way. Just before, for as long, a plain
//     WebSocket client on a thread of its own holds the same 100 listeners and only counts what
//     Qt hands it: the process's CPU then is the floor, what Qt and the kernel cost before any
//     of Tarnwell's work.
//
//   flightgear_bench [PORT] [SECONDS] [CHANGES]       (defaults 5511, 20, 200; CHANGES 0 runs
//                                                      the second part alone)

#include <sys/resource.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "BenchWindow.h"
#include "FlightGearProbe.h"
#include "encoding/ValueWord.h"
#include "simlink/flightgear/FlightGearSim.h"
#include "tests/support/DataMessageValues.h"

namespace {

namespace fs = std::filesystem;
namespace fg = simlink::flightgear;
using fgprobe::now_s;

constexpr const char* kAltimeter = "/instrumentation/altimeter/setting-inhg";

// The value of change k: 20 values 0.04 apart, so neighbours never read alike in a value word
// (a small value reads up to 0.026 short).
double value_of(int k) {
    return 29.50 + 0.04 * (k % 20);
}

bool word_reads(double decoded, double v) {
    return decoded > v - 0.027 && decoded <= v + 0.001;
}

double median_step(const std::vector<double>& t) {
    std::vector<double> d;
    for (size_t i = 1; i < t.size(); ++i)
        d.push_back(t[i] - t[i - 1]);
    return bench::percentile(d, 0.5);
}

void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void print_row(const char* what, const std::vector<double>& ms, double frame_ms) {
    const double m = bench::percentile(ms, 0.5), p = bench::percentile(ms, 0.99);
    std::printf(
        "  %-34s median %6.2f ms (%4.2f frames)  p99 %6.2f ms (%4.2f frames)  max %6.2f ms\n", what,
        m, m / frame_ms, p, p / frame_ms, bench::percentile(ms, 1.0));
}

// 1. A change inside FlightGear to the first panel reply that carries it.
int latency(int port, int changes) {
    // The window reads Data/ and tarnwell-sim.cfg from the current directory.
    const fs::path dir = bench::scratch_dir() / "fg";
    fs::create_directories(dir);
    fs::create_symlink(fs::path(TARNWELL_SOURCE_DIR) / "Data", dir / "Data");
    std::ofstream(dir / "tarnwell-sim.cfg") << "simulator = flightgear\nport = " << port << "\n";
    fs::current_path(dir);

    bench::PanelWindow w;
    auto lines = bench::variable_lines(100);
    lines.back() = "KOHLSMAN SETTING HG,inHg";
    const auto pos = static_cast<uint8_t>(lines.size() - 1);
    w.load_variables(bench::write_list("vars_fg.txt", lines));
    if (!bench::as_panel([&] { return bench::activate_all(w, static_cast<int>(lines.size())); })) {
        std::fprintf(stderr, "the polls did not switch all variables on\n");
        return 1;
    }

    fgprobe::Reference ref(port, {kAltimeter, "/tarnwell/bench/done"});
    if (!ref.up()) {
        std::fprintf(stderr, "the reference listener did not connect\n");
        return 1;
    }
    fgprobe::nasal(std::string("setprop(\"") + kAltimeter + "\", 29.92);");
    spin(500);
    ref.clear();

    // Every frame: its stamp; every 5 to 9 frames a change with its stamp; at the end both
    // lists as text and done = 1.
    const std::string script = std::string(R"N(
var frames = []; var changes = []; var frame = 0; var k = 0; var next = 30;
setprop("/tarnwell/bench/done", 0);
globals.tarnwell_bench_latency = maketimer(0, func {
    frame += 1;
    append(frames, sprintf("%.6f", systime()));
    if (frame != next) return;
    if (k == )N" + std::to_string(changes) +
                                           R"N() {
        globals.tarnwell_bench_latency.stop();
        var s = ""; foreach (var f; frames) s ~= f ~ " ";
        setprop("/tarnwell/bench/frames", s);
        s = ""; foreach (var c; changes) s ~= c ~ " ";
        setprop("/tarnwell/bench/changes", s);
        setprop("/tarnwell/bench/done", 1);
        return;
    }
    k += 1;
    var t = systime();
    setprop(")N" + kAltimeter + R"N(", 29.50 + 0.04 * math.mod(k, 20));
    append(changes, sprintf("%d:%d:%.6f", k, frame, t));
    next = frame + 5 + int(rand() * 5);
});
globals.tarnwell_bench_latency.start();
)N");

    struct Reply {
        double at, value;
    };
    std::atomic<bool> started{false};
    const auto replies = bench::as_panel([&] {
        std::vector<Reply> got;
        got.reserve(100000);
        double last = -1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        auto done = [&] {
            for (const auto& m : ref.messages())
                if (m.path == "/tarnwell/bench/done" && m.value == 1)
                    return true;
            return false;
        };
        started = fgprobe::nasal(script);
        for (int i = 0; started && std::chrono::steady_clock::now() < until; ++i) {
            const auto r = panelproto::poll(*w.panel, pos, {.reply_ms = 200, .frame_ms = 200});
            const double at = now_s();
            if (r.answered && r.valid && r.bytes[0] == pos) {
                const double v = Decode(r.word);
                if (v != last)
                    got.push_back({at, v});
                last = v;
            }
            if (i % 200 == 0 && done())
                break;
            // The wire time of a poll on a 115200-baud line (five bytes): a real panel cannot
            // poll faster, and polling flat out here would take a core from the threads timed.
            std::this_thread::sleep_for(std::chrono::microseconds(400));
        }
        return got;
    });
    if (!started) {
        std::fprintf(stderr, "FlightGear did not take the Nasal timer\n");
        return 1;
    }

    std::vector<double> frames;
    for (const auto& s : fgprobe::words(fgprobe::text("/tarnwell/bench/frames")))
        frames.push_back(fgprobe::stamp_s(s));
    struct Change {
        int k, frame;
        double at;
    };
    std::vector<Change> made;
    for (const auto& s : fgprobe::words(fgprobe::text("/tarnwell/bench/changes"))) {
        Change c{};
        const auto a = s.find(':'), b = s.rfind(':');
        c.k = std::atoi(s.substr(0, a).c_str());
        c.frame = std::atoi(s.substr(a + 1, b - a - 1).c_str());
        c.at = fgprobe::stamp_s(s.substr(b + 1));
        made.push_back(c);
    }
    if (frames.size() < 10 || made.empty()) {
        std::fprintf(stderr, "FlightGear's stamps did not come back\n");
        return 1;
    }
    const double frame_ms = 1000 * median_step(frames);

    const auto wire = ref.messages();
    std::vector<double> total, fg_share, ours, starts;
    int unseen = 0, unseen_wire = 0;
    for (const Change& c : made) {
        const double v = value_of(c.k);
        const Reply* reply = nullptr;
        for (const Reply& r : replies)
            if (r.at > c.at && word_reads(r.value, v)) {
                reply = &r;
                break;
            }
        const fgprobe::Reference::Message* sent = nullptr;
        for (const auto& m : wire)
            if (m.path == kAltimeter && m.at > c.at && std::fabs(m.value - v) < 1e-6) {
                sent = &m;
                break;
            }
        if (!sent)
            ++unseen_wire;
        if (!reply) {
            ++unseen;
            continue;
        }
        total.push_back(1000 * (reply->at - c.at));
        starts.push_back(static_cast<double>(std::count_if(
            frames.begin(), frames.end(), [&](double f) { return f > c.at && f <= reply->at; })));
        if (sent) {
            fg_share.push_back(1000 * (sent->at - c.at));
            ours.push_back(1000 * (reply->at - sent->at));
        }
    }
    if (total.empty()) {
        std::fprintf(stderr, "no change reached a panel reply\n");
        return 1;
    }
    std::printf("FlightGear frame period %.2f ms (%.1f fps), %zu frames, %zu changes\n", frame_ms,
                1000 / frame_ms, frames.size(), made.size());
    print_row("change to panel reply:", total, frame_ms);
    print_row("  change to the reference socket:", fg_share, frame_ms);
    print_row("  reference socket to panel reply:", ours, frame_ms);
    std::printf("  later frame starts before the reply: median %.0f, p99 %.0f, max %.0f\n",
                bench::percentile(starts, 0.5), bench::percentile(starts, 0.99),
                bench::percentile(starts, 1.0));
    std::printf("  changes never seen: %d by the panel, %d by the reference socket (of %zu)\n",
                unseen, unseen_wire, made.size());
    std::fflush(stdout);
    return 0;
}

struct Sink final : simlink::MessageSink {
    std::mutex m;
    std::vector<std::vector<double>> got;
    void deliver(std::vector<unsigned char> msg) override {
        std::vector<double> v = test_support::float64_values(msg);
        std::lock_guard<std::mutex> g(m);
        got.push_back(std::move(v));
    }
};

// The floor of part 2: a plain WebSocket client on a thread of its own holding the same 100
// listeners, which only counts the messages Qt hands it.
class PlainListener {
public:
    PlainListener(int port, int properties)
        : socket_(port, paths(properties), [this](const QString& t) {
              if (!t.isEmpty())
                  messages_.fetch_add(1, std::memory_order_relaxed);
          }) {}
    long messages() const { return messages_.load(); }

private:
    static std::vector<std::string> paths(int properties) {
        std::vector<std::string> out;
        for (int i = 0; i < properties; ++i)
            out.push_back("/tarnwell/bench/v[" + std::to_string(i) + "]");
        return out;
    }
    std::atomic<long> messages_{0};
    fgprobe::ListenerThread socket_;  // last: it ends before the count goes
};

// 2. 100 properties changed every frame, read by the backend.
int many(int port, int seconds) {
    const fs::path dir = bench::scratch_dir() / "map";
    fs::create_directories(dir);
    std::ofstream(dir / "generic.map")
        << "var | BENCH V:* | mapped | /tarnwell/bench/v[{i}] | number\n";
    fg::Settings settings;
    settings.port = port;
    settings.map_dir = dir.string();

    fgprobe::nasal(R"N(
var n = 0; globals.tarnwell_bench_ticks = [];
globals.tarnwell_bench_many = maketimer(0, func {
    n += 1;
    for (var i = 0; i < 100; i += 1) setprop("/tarnwell/bench/v[" ~ i ~ "]", n);
    append(globals.tarnwell_bench_ticks, sprintf("%.6f", getprop("/sim/time/elapsed-sec")));
});
globals.tarnwell_bench_many.start();
)N");
    spin(1000);
    double floor_cpu = 0;
    long floor_messages = 0;
    {
        PlainListener plain(port, 100);
        spin(2000);
        const long m0 = plain.messages();
        const double cpu0 = cpu_seconds();
        const auto t0 = std::chrono::steady_clock::now();
        spin(seconds * 1000);
        floor_cpu = 100 * (cpu_seconds() - cpu0) /
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        floor_messages = plain.messages() - m0;
    }
    Sink sink;
    fg::FlightGearSim sim(settings);
    if (!sim.start(sink))
        return 1;
    for (int i = 1; i <= 100; ++i)
        sim.add_to_definition(0, "BENCH V:" + std::to_string(i), "number", 4, 0);
    sim.request_data(0, 0, 0, 3, 1);
    spin(2000);
    {
        std::lock_guard<std::mutex> g(sink.m);
        sink.got.clear();
    }
    const double cpu0 = cpu_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    spin(seconds * 1000);
    const double cpu = cpu_seconds() - cpu0;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    sim.stop();
    fgprobe::nasal(R"N(
globals.tarnwell_bench_many.stop();
var s = ""; foreach (var t; globals.tarnwell_bench_ticks) s ~= t ~ " ";
setprop("/tarnwell/bench/ticks", s);
)N");
    // Call n (from 1) ran in the frame whose time is ticks[n - 1]; FlightGear can only send the
    // last call of each frame.
    const auto ticks = fgprobe::words(fgprobe::text("/tarnwell/bench/ticks"));
    std::set<long> sendable;
    long doubled = 0;
    for (size_t n = 1; n <= ticks.size(); ++n) {
        if (n < ticks.size() && ticks[n] == ticks[n - 1]) {
            ++doubled;
            continue;
        }
        sendable.insert(static_cast<long>(n));
    }

    std::lock_guard<std::mutex> g(sink.m);
    long torn = 0;
    std::set<long> seen;
    for (const auto& v : sink.got) {
        if (std::any_of(v.begin(), v.end(), [&](double x) { return x != v[0]; }))
            ++torn;
        seen.insert(static_cast<long>(v[0]));
    }
    if (seen.empty() || ticks.empty()) {
        std::fprintf(stderr, "no frame of the 100 properties came back\n");
        return 1;
    }
    long expected = 0, lost = 0, skipped_in_fg = 0;
    for (long n = *seen.begin(); n <= *seen.rbegin(); ++n) {
        if (!sendable.count(n)) {
            ++skipped_in_fg;
            continue;
        }
        ++expected;
        if (!seen.count(n))
            ++lost;
    }
    std::printf(
        "100 properties every frame for %.0f s: %zu messages, %ld frames, %ld lost, %ld "
        "messages mixing two frames; %ld of the timer's calls shared a frame with the next (%ld "
        "inside the measure), CPU %.2f %% of a core\n",
        wall, sink.got.size(), expected, lost, torn, doubled, skipped_in_fg, 100 * cpu / wall);
    std::printf(
        "  floor, a plain WebSocket client on the same 100 listeners just before: %ld messages "
        "(%.0f a second), CPU %.2f %% of a core\n",
        floor_messages, static_cast<double>(floor_messages) / seconds, floor_cpu);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int port = argc > 1 ? std::atoi(argv[1]) : 5511;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
    const int changes = argc > 3 ? std::atoi(argv[3]) : 200;
    setenv("TARNWELL_FG_PORT", std::to_string(port).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    console::set_stdout_enabled(false);
    (void)fgprobe::clock_base();
    int rc = changes > 0 ? latency(port, changes) : 0;
    if (rc == 0)
        rc = many(port, seconds);
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(bench::scratch_dir());
    return rc;
}
