// One FlightGear frame of 100 listener messages, as the link reads it: each message from the text
// Qt hands over to path, value and frame time, then stored in the watched properties' slots.
// FlightGear itself is not needed: the messages are written as it writes them (flightgear_bench
// measures the whole link against a running FlightGear).
#include <benchmark/benchmark.h>

#include <QString>
#include <string>
#include <vector>

#include "simlink/flightgear/PropertyMap.h"
#include "simlink/flightgear/PropertyMessage.h"
#include "simlink/flightgear/PropertyValues.h"

namespace {

namespace fg = simlink::flightgear;

std::string path_of(int i) {
    return "/tarnwell/bench/v[" + std::to_string(i) + "]";
}

// FlightGear's own layout: doubles with six decimals, some bools and ints among them.
std::vector<QString> frame_messages() {
    std::vector<QString> out;
    for (int i = 0; i < 100; ++i) {
        const char* type = i % 10 == 3 ? "bool" : i % 10 == 7 ? "int" : "double";
        const std::string value = i % 10 == 3   ? "true"
                                  : i % 10 == 7 ? std::to_string(i * 37)
                                                : std::to_string(i * 1234.567891 - 3000);
        out.push_back(QString::fromStdString(
            R"({"path":")" + path_of(i) + R"(","name":"v","value":)" + value + R"(,"type":")" +
            type + R"(","index":)" + std::to_string(i) + R"(,"ts":263.058333,"nChildren":0})"));
    }
    return out;
}

void BM_ReadFrameOf100(benchmark::State& state) {
    const std::vector<QString> messages = frame_messages();
    fg::PropertyValues values;
    std::vector<std::string> paths;
    for (int i = 0; i < 100; ++i)
        paths.push_back(fg::canonical_path(path_of(i)));
    values.keep_only(paths);
    std::string path;
    double value = 0, ts = 0;
    for (auto _ : state) {
        for (const QString& m : messages) {
            fg::read_property_message(QStringView(m), path, value, &ts);
            values.store(path, value);
        }
        benchmark::DoNotOptimize(values.value(0));
    }
}
BENCHMARK(BM_ReadFrameOf100);

}  // namespace

BENCHMARK_MAIN();
