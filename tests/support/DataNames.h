#pragma once
// What the map tests read: a file whole, and every variable and event name of Data/'s category
// files (run from a folder holding Data/).

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each name with whether it is a variable (true) or an event (false).
inline std::vector<std::pair<bool, std::string>> data_names() {
    std::vector<std::pair<bool, std::string>> out;
    for (const char* dir : {"Data/Variable_List", "Data/Events_List"}) {
        const bool vars = std::string(dir).find("Variable") != std::string::npos;
        for (const auto& f : std::filesystem::directory_iterator(dir)) {
            const auto ext = f.path().extension();
            if (ext != ".var" && ext != ".evt")
                continue;
            std::istringstream lines(slurp(f.path()));
            for (std::string line; std::getline(lines, line);) {
                while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
                    line.pop_back();
                if (!line.empty())
                    out.emplace_back(vars, line);
            }
        }
    }
    return out;
}

}  // namespace test_support
