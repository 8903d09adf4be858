// A map file (Data/FlightGear/*.map, which a user edits by hand) of arbitrary bytes into
// parse_map, then every row it kept looked up as the backend does. Linear time (a regular
// expression once overflowed the stack on a long path), and:
//   - each problem names the file and a line, in rising order, at most one per line, on one
//     console line (no line break in it);
//   - every path a row keeps is one FlightGear can look up, no longer than the limit;
//   - every row kept is found again by its name, and reads a finite value from finite ones.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "simlink/flightgear/NetworkText.h"
#include "simlink/flightgear/PropertyMap.h"

using namespace simlink::flightgear;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    PropertyMap map;
    std::vector<std::string> problems;
    parse_map(text, "f.map", map, problems);

    long last_line = 0;
    for (const std::string& p : problems) {
        FUZZ_REQUIRE(p.rfind("f.map:", 0) == 0);
        const long line = std::strtol(p.c_str() + 6, nullptr, 10);
        FUZZ_REQUIRE(line > last_line);
        last_line = line;
        FUZZ_REQUIRE(p.find('\n') == std::string::npos);
    }
    for (const auto& [name, row] : map.vars) {
        for (const std::string& path : row.paths)
            FUZZ_REQUIRE(good_property_path(path));
        FUZZ_REQUIRE(row.scale != 0 && std::isfinite(row.scale) && std::isfinite(row.offset));
        const auto found = find_var(map, name);
        FUZZ_REQUIRE(found.has_value());
        const std::vector<double> ones(found->paths.size(), 1.0);
        FUZZ_REQUIRE(std::isfinite(read_row(*found, ones)) ||
                     !std::isfinite(found->scale * 1.0 + found->offset));
    }
    for (const auto& [name, row] : map.events) {
        FUZZ_REQUIRE(find_event(map, name).has_value());
        if (!row.path.empty())
            FUZZ_REQUIRE(good_property_path(row.path));
    }
    return 0;
}
