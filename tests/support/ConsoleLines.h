#pragma once
// Every console line written while it lives, from any thread.

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/Console.h"

namespace test_support {

class ConsoleLines {
public:
    // quiet: no copy to standard output meanwhile (for tests that write many lines).
    explicit ConsoleLines(bool quiet = false) : quiet_(quiet) {
        if (quiet_)
            console::set_stdout_enabled(false);
    }
    ~ConsoleLines() {
        if (quiet_)
            console::set_stdout_enabled(true);
    }
    ConsoleLines(const ConsoleLines&) = delete;
    ConsoleLines& operator=(const ConsoleLines&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> g(mutex_);
        return lines_;
    }
    // The lines from index from on.
    std::vector<std::string> since(size_t from) const {
        std::lock_guard<std::mutex> g(mutex_);
        if (from >= lines_.size())
            return {};
        return {lines_.begin() + static_cast<std::ptrdiff_t>(from), lines_.end()};
    }
    size_t size() const {
        std::lock_guard<std::mutex> g(mutex_);
        return lines_.size();
    }
    bool saw(std::string_view line, size_t from = 0) const {
        const auto l = since(from);
        return std::find(l.begin(), l.end(), line) != l.end();
    }
    void clear() {
        std::lock_guard<std::mutex> g(mutex_);
        lines_.clear();
    }

private:
    bool quiet_;
    mutable std::mutex mutex_;  // guards lines_: lines come from any thread
    std::vector<std::string> lines_;
    console::Capture capture_{[this](std::string_view s) {
        std::lock_guard<std::mutex> g(mutex_);
        lines_.emplace_back(s);
    }};
};

}  // namespace test_support
