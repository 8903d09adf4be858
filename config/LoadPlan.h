#pragma once
// What a list load does, decided from the file texts alone: the steps in line order. The
// window carries them out in this order, so console lines, message boxes and the making of
// records interleave exactly as the lines ask.

#include <cstdint>
#include <string>

namespace config {

// Only lines 0 to 99 make records: the panel addresses 100 variables and 100 events.
inline constexpr int kListLineLimit = 100;

struct ConsoleLine {
    std::string text;
    bool operator==(const ConsoleLine&) const = default;
};

// A modal message box with one OK button; the load goes on when it is closed. `line` is the
// 0-based index of the line it reports.
struct MessageBoxShown {
    std::string text;
    std::string caption;
    int32_t line = -1;
    bool operator==(const MessageBoxShown&) const = default;
};

// The console line beside a bad line's message box: the box counts lines from 0, as panels
// number them; an editor counts from 1, so the console names the file and the editor's line.
inline std::string bad_line_text(const std::string& file, int32_t line,
                                 const std::string& message) {
    return "Bad line " + std::to_string(line + 1) + " of " + file + ": " + message;
}

}  // namespace config
