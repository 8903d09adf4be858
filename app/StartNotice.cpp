#include "app/StartNotice.h"

#include <fstream>
#include <system_error>

namespace {
// Enough for a message naming a deep home folder; a longer file is no message of ours.
constexpr std::size_t kLongest = 400;
}  // namespace

std::string take_start_notice(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return {};
    std::string line;
    {
        std::ifstream in(file, std::ios::binary);
        std::getline(in, line);
    }
    // Removed even when unreadable or empty, so a bad notice cannot come back at every start.
    std::filesystem::remove(file, ec);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > kLongest)
        line.resize(kLongest);
    return line;
}
