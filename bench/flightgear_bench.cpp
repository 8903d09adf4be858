// FlightGear to Tarnwell, against a running FlightGear (tools/flightgear.sh start PORT):
//  1. a property changed inside FlightGear until the backend hands over the data message that
//     carries it (median and p99, in ms and in FlightGear frames);
//  2. 100 variables that FlightGear changes every frame: changes lost, and the CPU the
//     backend takes.
// The change is made through a second WebSocket of this program, so the figure also holds the
// wait for FlightGear's next frame to read it: an upper bound. From the data message to the
// panel's reply is measured by sim_to_panel_bench (microseconds).
//
//   flightgear_bench [PORT] [SECONDS]     (FlightGear started with TARNWELL_FG_FPS=30 or 60)

#include <sys/resource.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "simlink/flightgear/FlightGearSim.h"

namespace {

using clk = std::chrono::steady_clock;
namespace fg = simlink::flightgear;

struct Sink final : simlink::MessageSink {
    std::mutex m;
    std::vector<std::pair<clk::time_point, std::vector<double>>> got;
    void deliver(std::vector<unsigned char> msg) override {
        const auto now = clk::now();
        uint32_t count;
        std::memcpy(&count, msg.data() + 36, 4);
        std::vector<double> v(count);
        std::memcpy(v.data(), msg.data() + 40, count * 8);
        std::lock_guard<std::mutex> g(m);
        got.emplace_back(now, std::move(v));
    }
};

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int port = argc > 1 ? std::atoi(argv[1]) : 5491;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;

    // A map of the bench's own properties.
    const auto dir = std::filesystem::temp_directory_path() / "tarnwell-fg-bench";
    std::filesystem::create_directories(dir);
    {
        std::ofstream map(dir / "generic.map");
        map << "var | BENCH PROBE | mapped | /tarnwell/bench/probe | number\n"
               "var | BENCH V:* | mapped | /tarnwell/bench/v[{i}] | number\n"
               "var | FRAME RATE | mapped | /sim/frame-rate | number\n";
    }
    fg::Settings settings;
    settings.port = port;
    settings.map_dir = dir.string();

    QWebSocket probe;
    probe.open(QUrl(QString("ws://127.0.0.1:%1/PropertyListener").arg(port)));
    for (int i = 0; i < 100 && probe.state() != QAbstractSocket::ConnectedState; ++i)
        spin(20);
    auto set = [&](const std::string& path, double v) {
        probe.sendTextMessage(QString::fromStdString("{\"command\":\"set\",\"node\":\"" + path +
                                                     "\",\"value\":" + std::to_string(v) + "}"));
        probe.flush();
    };

    // 1. Latency.
    double fps = 0;
    {
        Sink sink;
        fg::FlightGearSim sim(settings);
        if (!sim.start(sink)) {
            std::fprintf(stderr, "FlightGear does not answer on port %d\n", port);
            return 1;
        }
        sim.add_to_definition(0, "BENCH PROBE", "number", 4, 0);
        sim.add_to_definition(0, "FRAME RATE", "number", 4, 0);
        sim.request_data(0, 0, 0, 3, 1);
        set("/tarnwell/bench/probe", 0);
        spin(1000);
        std::vector<double> ms;
        for (int k = 1; k <= 200; ++k) {
            {
                std::lock_guard<std::mutex> g(sink.m);
                sink.got.clear();
            }
            const auto t0 = clk::now();
            set("/tarnwell/bench/probe", k);
            bool seen = false;
            for (int i = 0; i < 500 && !seen; ++i) {
                spin(1);
                std::lock_guard<std::mutex> g(sink.m);
                for (auto& [t, v] : sink.got)
                    if (!seen && v.at(0) == k) {
                        ms.push_back(std::chrono::duration<double, std::milli>(t - t0).count());
                        fps = v.at(1);
                        seen = true;
                    }
            }
            spin(37);  // a stagger that is no multiple of the frame period
        }
        std::sort(ms.begin(), ms.end());
        if (ms.empty())
            return 1;
        const double frame = 1000 / (fps > 0 ? fps : 30);
        const double med = ms[ms.size() / 2], p99 = ms[ms.size() * 99 / 100];
        std::printf("frame rate %.1f fps (%.1f ms a frame)\n", fps, frame);
        std::printf(
            "change to data message: median %.1f ms (%.2f frames), p99 %.1f ms (%.2f "
            "frames), %zu of 200 seen\n",
            med, med / frame, p99, p99 / frame, ms.size());
        sim.stop();
    }

    // 2. 100 variables changing every frame.
    {
        probe.sendTextMessage(QStringLiteral(
            R"({"command":"exec","fgcommand":"nasal","children":[{"name":"script","value":)"
            R"("var n = 0; globals.tarnwell_bench = maketimer(0, func { n += 1; )"
            R"(for (var i = 0; i < 100; i += 1) setprop(\"/tarnwell/bench/v[\" ~ i ~ \"]\", n); }); )"
            R"(globals.tarnwell_bench.start();"}]})"));
        spin(1000);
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
        const auto t0 = clk::now();
        spin(seconds * 1000);
        const double cpu = cpu_seconds() - cpu0;
        const double wall = std::chrono::duration<double>(clk::now() - t0).count();
        sim.stop();
        probe.sendTextMessage(QStringLiteral(
            R"({"command":"exec","fgcommand":"nasal","children":[{"name":"script","value":"globals.tarnwell_bench.stop();"}]})"));
        probe.flush();
        spin(200);

        long lost = 0, torn = 0, messages = 0;
        double last = -1;
        std::lock_guard<std::mutex> g(sink.m);
        for (auto& [t, v] : sink.got) {
            ++messages;
            // Every frame sets all 100 to the frame's number: a message mixing two frames is
            // torn, a number skipped is a frame lost.
            if (std::any_of(v.begin(), v.end(), [&](double x) { return x != v[0]; }))
                ++torn;
            if (last >= 0 && v[0] > last + 1)
                lost += static_cast<long>(v[0] - last - 1);
            last = v[0];
        }
        std::printf(
            "100 variables every frame for %.0f s: %ld messages, %ld frames lost, %ld "
            "messages mixing two frames, CPU %.2f %% of a core\n",
            wall, messages, lost, torn, 100 * cpu / wall);
    }
    return 0;
}
