#pragma once
// Writes a test's file byte for byte, making its folders; returns its absolute path.

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace test_support {

inline std::string write_file(const std::filesystem::path& path, std::string_view text) {
    const std::filesystem::path absolute = std::filesystem::absolute(path);
    if (absolute.has_parent_path())
        std::filesystem::create_directories(absolute.parent_path());
    std::ofstream(absolute, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    return absolute.string();
}

}  // namespace test_support
