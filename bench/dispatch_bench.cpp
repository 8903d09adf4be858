// One data message of 100 values from the window's notification on: SimConnect_CallDispatch
// takes the waiting message from the connection and runs MyDispatchProcRD, which copies, rounds
// and encodes every slot. The message is queued before each timed dispatch (as the simulator
// does before it notifies), and only the dispatch is timed and counted. Allocations are counted
// by replacing the global operator new in this binary.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "simlink/Dispatch.h"
#include "simlink/Handles.h"
#include "simlink/SimConnectVars.h"
#include "simlink/testing/SimTestHooks.h"

namespace {
std::atomic<long long> g_allocations{0};
}

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

std::vector<unsigned char> hundred_values() {
    std::vector<unsigned char> m(40 + 8 * 100, 0);
    const uint32_t header[10] = {static_cast<uint32_t>(m.size()), 1, 8, 0, 0, 0, 0, 1, 1, 100};
    std::memcpy(m.data(), header, sizeof header);
    for (int i = 0; i < 100; ++i) {
        // A spread over every form of the value word, with fractions that need rounding.
        const double v = (i % 2 ? -1.0 : 1.0) * (0.125 + i * 517.3);
        std::memcpy(m.data() + 40 + 8 * i, &v, sizeof v);
    }
    return m;
}

// The window's side of the notification; the benchmark dispatches itself, as the window's
// handler of 0x402 does.
class Window final : public NotifyTarget {
public:
    void post_message(DWORD) override {}
};

void BM_DispatchHundredValues(benchmark::State& state) {
    Window window;
    simlink::testing::reset();
    simlink::testing::set_stepped(true);  // the embedded aircraft sends nothing by itself
    if (SimConnect_Open(&hSimConnect, kClientName, &window, WM_USER_SIMCONNECT, nullptr, 0) !=
        S_OK) {
        state.SkipWithError("the simulator did not open");
        return;
    }
    SimConnect_CallDispatch(hSimConnect, MyDispatchProcRD, nullptr);  // the open message
    const auto message = hundred_values();
    SimConnectVars::buffer_counter = 100;
    long long allocations = 0;
    for (auto _ : state) {
        simlink::testing::inject_message(message);
        const long long before = g_allocations.load();
        const auto start = std::chrono::steady_clock::now();
        SimConnect_CallDispatch(hSimConnect, MyDispatchProcRD, nullptr);
        const auto end = std::chrono::steady_clock::now();
        allocations += g_allocations.load() - before;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["allocs_per_message"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    simlink::testing::reset();
}
BENCHMARK(BM_DispatchHundredValues)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
