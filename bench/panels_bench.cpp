// Several panels at once through the real window: eight virtual panels (the selector's and seven
// ticked on the Panels page), each polling as fast as its replies come, against one panel alone
// in the same run; then the eight open and silent. Plain output, one line per figure:
//   poll round trip p50 and p99 for 1 and 8 panels, and their ratios (targets: p50 at most 1.5x,
//   p99 at most 2x), replies lost and replies that reached another panel (target: none),
//   CPU of the whole process per 1000 polls answered (the panels' own threads included), and
//   the process's CPU while eight panels are open and none sends (target: under 0.5 % of a core).
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>
#include <QApplication>

#include <atomic>
#include <cstdio>
#include <thread>

#include "BenchWindow.h"
#include "app/PanelsPage.h"
#include "panel/Protocol.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPanels = 8;
constexpr auto kPhase = std::chrono::seconds(3);
constexpr auto kIdle = std::chrono::seconds(5);

double cpu_seconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs the window's event loop for d.
void run_window(std::chrono::milliseconds d) {
    QEventLoop loop;
    QTimer::singleShot(d, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Tally {
    std::vector<double> rtt_us;
    long lost = 0, misrouted = 0;
};

// One panel: polls its own position, one poll outstanding, until stop. A reply that does not
// carry the position asked for went to the wrong panel.
void poll_loop(int fd, uint8_t position, const std::atomic<bool>& stop, Tally& t) {
    while (!stop) {
        const auto start = Clock::now();
        if (::write(fd, &position, 1) != 1)
            return;
        uint8_t reply[panel::protocol::kPollReplySize];
        size_t got = 0;
        while (got < sizeof reply) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0)
                break;
            const ssize_t r = ::read(fd, reply + got, sizeof reply - got);
            if (r <= 0)
                break;
            got += static_cast<size_t>(r);
        }
        if (got < sizeof reply) {
            ++t.lost;
            continue;
        }
        if (reply[0] != position || reply[3] != panel::protocol::poll_check(position)) {
            ++t.misrouted;
            continue;
        }
        t.rtt_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
}

struct Result {
    Tally all;
    double cpu_per_1000 = 0;
};

Result measure(const std::vector<panelproto::VirtualPort*>& ports) {
    std::atomic<bool> stop{false};
    std::vector<Tally> tallies(ports.size());
    std::vector<std::thread> threads;
    const double cpu0 = cpu_seconds();
    for (size_t k = 0; k < ports.size(); ++k)
        threads.emplace_back(
            [&, k] { poll_loop(ports[k]->fd(), static_cast<uint8_t>(k), stop, tallies[k]); });
    run_window(kPhase);
    stop = true;
    for (auto& t : threads)
        t.join();
    const double cpu = cpu_seconds() - cpu0;
    Result r;
    for (const Tally& t : tallies) {
        r.all.rtt_us.insert(r.all.rtt_us.end(), t.rtt_us.begin(), t.rtt_us.end());
        r.all.lost += t.lost;
        r.all.misrouted += t.misrouted;
    }
    r.cpu_per_1000 = r.all.rtt_us.empty() ? 0 : cpu * 1000.0 * 1000.0 / r.all.rtt_us.size();
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bench::enter_source_dir();
    console::set_stdout_enabled(false);
    bench::PanelWindow w;
    w.form->panelsPage->settings_path = (bench::scratch_dir() / "tarnwell-sim.cfg").string();
    std::vector<std::unique_ptr<panelproto::VirtualPort>> others;
    std::vector<panelproto::VirtualPort*> ports{w.panel.get()};
    for (int k = 1; k < kPanels; ++k) {
        others.push_back(std::make_unique<panelproto::VirtualPort>(virtual_ports_dir(),
                                                                   "p" + std::to_string(k)));
        w.form->panelsPage->set_used(others.back()->path(), true);
        ports.push_back(others.back().get());
    }
    w.load_variables(bench::write_list("vars.txt", bench::variable_lines(kPanels)));
    if (!bench::as_panel([&] { return bench::activate_all(w, kPanels); })) {
        std::fprintf(stderr, "the variables were not switched on\n");
        return 1;
    }
    for (auto* p : ports)
        p->drain();

    const Result one = measure({ports[0]});
    const Result eight = measure(ports);
    auto p50 = [](const Result& r) { return bench::percentile(r.all.rtt_us, 0.5); };
    auto p99 = [](const Result& r) { return bench::percentile(r.all.rtt_us, 0.99); };
    for (const auto& [n, r] : {std::pair{1, &one}, std::pair{kPanels, &eight}})
        std::printf(
            "%d panels: poll RTT p50 %.0f us, p99 %.0f us; %zu polls answered, %ld lost, "
            "%ld misrouted\n",
            n, p50(*r), p99(*r), r->all.rtt_us.size(), r->all.lost, r->all.misrouted);
    std::printf("8 vs 1 panel: p50 %.2fx (target 1.5x), p99 %.2fx (target 2x)\n",
                p50(eight) / p50(one), p99(eight) / p99(one));
    std::printf(
        "CPU of the whole process per 1000 polls answered, for 1 and 8 panels: %.1f ms, "
        "%.1f ms\n",
        one.cpu_per_1000, eight.cpu_per_1000);

    const double cpu0 = cpu_seconds();
    const auto t0 = Clock::now();
    run_window(kIdle);
    const double idle =
        (cpu_seconds() - cpu0) / std::chrono::duration<double>(Clock::now() - t0).count() * 100.0;
    std::printf("idle with 8 open panels, none sending: %.2f %% of a core (target 0.5 %%)\n", idle);
    const bool met = eight.all.lost + eight.all.misrouted + one.all.lost + one.all.misrouted == 0 &&
                     p50(eight) <= 1.5 * p50(one) && p99(eight) <= 2 * p99(one) && idle < 0.5;
    w.form.reset();
    std::filesystem::remove_all(bench::scratch_dir());
    return met ? 0 : 1;
}
