// X-Plane to the panel, against the stand-in X-Plane of the test tree (X-Plane itself cannot be
// installed here), at 30 frames a second:
//
//  1. BM_XPlaneChangeToPoll: a dataref changed inside the stand-in (the altimeter setting, every
//     6 frames, just after a frame's replies went out) until the first panel reply that carries
//     it. Tarnwell side: the real window on Qt's offscreen platform with the stand-in in
//     tarnwell-sim.cfg, its port open on a virtual panel, a list of 100 variables loaded through
//     its button and all polled active; the panel then polls the altimeter position over and
//     over. Included: the wait for the stand-in's next frame (X-Plane sends a frame's values at
//     the frame's start), the loopback socket, the link thread, the message to the window thread
//     and its dispatch, and the poll that answers. In frames of 1/30 s; a change whose value no
//     reply carried before the next change counts as missed.
//  2. BM_XPlane200VariablesCpu: 200 datarefs subscribed, all changing every frame, read by the
//     X-Plane backend (its link thread and the building of its data messages; nothing else of
//     Tarnwell's runs in that part) for 10 s, the stand-in in a child process: the CPU of this
//     process as a share of one core, and the messages per frame.
//
//   xplane_bench [--benchmark_filter=...]

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "BenchWindow.h"
#include "StandIn.h"
#include "encoding/ValueWord.h"
#include "simlink/xplane/XPlaneSim.h"
#include "tools/panel/PanelProtocol.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr double kFps = 30;
constexpr const char* kBaro = "sim/cockpit2/gauges/actuators/barometer_setting_in_hg_pilot";

// 20 values 0.04 apart: neighbours never read alike in a value word.
double value_of(int k) {
    return 29.50 + 0.04 * (k % 20);
}

bool word_reads(double decoded, double v) {
    return decoded > v - 0.027 && decoded <= v + 0.001;
}

double seconds(const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_XPlaneChangeToPoll(benchmark::State& state) {
    const int changes = 150;
    xplane_test::StandIn xp(0, kFps);
    const fs::path dir = bench::scratch_dir() / "xp";
    fs::create_directories(dir);
    if (!fs::exists(dir / "Data"))
        fs::create_symlink(fs::current_path() / "Data", dir / "Data");
    std::ofstream(dir / "tarnwell-sim.cfg")
        << "simulator = xplane\nhost = 127.0.0.1\nport = " << xp.port() << "\n";
    const fs::path back = fs::current_path();
    fs::current_path(dir);

    std::vector<double> frames;
    int missed = 0;
    {
        bench::PanelWindow w;
        auto lines = bench::variable_lines(100);
        lines.back() = "KOHLSMAN SETTING HG,inHg";
        const auto pos = static_cast<uint8_t>(lines.size() - 1);
        w.load_variables(bench::write_list("vars_xp.txt", lines));
        if (!bench::as_panel(
                [&] { return bench::activate_all(w, static_cast<int>(lines.size())); })) {
            state.SkipWithError("the polls did not switch all variables on");
            fs::current_path(back);
            return;
        }
        // The change: every 6th frame, just after that frame's replies went out.
        std::atomic<int> current{-1};
        std::atomic<int64_t> changed_at{0};
        std::mutex m;  // guards seen, frames and missed
        std::vector<bool> seen(changes + 1, false);
        xp.on_frame([&](long frame) {
            if (frame % 6 != 0 || current.load() >= changes)
                return;
            const int k = current.load() + 1;
            {
                std::lock_guard<std::mutex> g(m);
                if (k > 0 && !seen[static_cast<size_t>(k - 1)])
                    ++missed;
            }
            xp.set(kBaro, static_cast<float>(value_of(k)));
            changed_at = Clock::now().time_since_epoch().count();
            current = k;
        });
        for (auto _ : state) {
            bench::as_panel([&] {
                while (current.load() < changes) {
                    const int k = current.load();
                    const auto r = panelproto::poll(*w.panel, pos);
                    if (k < 0 || !r.answered || !r.valid)
                        continue;
                    const auto now = Clock::now().time_since_epoch().count();
                    std::lock_guard<std::mutex> g(m);
                    if (!seen[static_cast<size_t>(k)] && word_reads(Decode(r.word), value_of(k))) {
                        seen[static_cast<size_t>(k)] = true;
                        frames.push_back(static_cast<double>(now - changed_at.load()) / 1e9 * kFps);
                    }
                }
                return 0;
            });
        }
        xp.on_frame(nullptr);
    }
    fs::current_path(back);
    state.counters["median_frames"] = bench::percentile(frames, 0.5);
    state.counters["p99_frames"] = bench::percentile(frames, 0.99);
    state.counters["max_frames"] = bench::percentile(frames, 1.0);
    state.counters["missed"] = missed;
    state.counters["changes"] = static_cast<double>(frames.size());
}
BENCHMARK(BM_XPlaneChangeToPoll)->Iterations(1)->Unit(benchmark::kMillisecond);

class CountingSink final : public simlink::MessageSink {
public:
    void deliver(std::vector<unsigned char>) override { ++count; }
    std::atomic<long> count{0};
};

// The stand-in of part 2, in a child process so that this process's CPU is Tarnwell's alone.
[[noreturn]] void stand_in_child(int fd) {
    xplane_test::StandIn xp(0, kFps);
    xp.on_frame([&](long frame) {
        for (int i = 0; i < 200; ++i)
            xp.set("sim/bench/value[" + std::to_string(i) + "]", static_cast<float>(frame + i));
    });
    const int port = xp.port();
    (void)!::write(fd, &port, sizeof port);
    for (;;)
        ::pause();
}

void BM_XPlane200VariablesCpu(benchmark::State& state) {
    int pipefd[2];
    if (::pipe(pipefd) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    const pid_t child = ::fork();
    if (child == 0)
        stand_in_child(pipefd[1]);
    int port = 0;
    (void)!::read(pipefd[0], &port, sizeof port);

    // A map of 200 rows of the bench's own datarefs.
    const fs::path maps = bench::scratch_dir() / "xp-maps";
    fs::create_directories(maps);
    {
        std::ofstream map(maps / "generic.map");
        for (int i = 0; i < 200; ++i)
            map << "var | BENCH " << i << " | mapped | sim/bench/value[" << i << "] | number\n";
    }
    simlink::xplane::Settings s;
    s.host = "127.0.0.1";
    s.port = port;
    s.map_dir = maps.string();
    simlink::xplane::XPlaneSim sim(s);
    CountingSink sink;
    double cpu_percent = 0, per_frame = 0;
    if (sim.start(sink)) {
        for (int i = 0; i < 200; ++i)
            sim.add_to_definition(0, "BENCH " + std::to_string(i), "number",
                                  SIMCONNECT_DATATYPE_FLOAT64, 0);
        sim.request_data(0, 0, 0, SIMCONNECT_PERIOD_SIM_FRAME,
                         SIMCONNECT_DATA_REQUEST_FLAG_CHANGED);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        for (auto _ : state) {
            rusage u0{}, u1{};
            ::getrusage(RUSAGE_SELF, &u0);
            const long m0 = sink.count.load();
            const auto t0 = Clock::now();
            std::this_thread::sleep_for(std::chrono::seconds(10));
            ::getrusage(RUSAGE_SELF, &u1);
            const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
            cpu_percent = (seconds(u1) - seconds(u0)) / wall * 100;
            per_frame = static_cast<double>(sink.count.load() - m0) / (wall * kFps);
        }
        sim.stop();
    } else {
        state.SkipWithError("the stand-in did not answer");
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    state.counters["cpu_percent"] = cpu_percent;
    state.counters["messages_per_frame"] = per_frame;
}
BENCHMARK(BM_XPlane200VariablesCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_main(argc, argv);
}
