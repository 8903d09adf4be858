#include "app/StartNotice.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(StartNotice, ShownOnceAsItsFirstLine) {
    struct Case {
        const char* what;
        std::string content;
        std::string shown;
    } cases[] = {
        {"one line", "Your Tarnwell folder is /home/a/Tarnwell\n",
         "Your Tarnwell folder is /home/a/Tarnwell"},
        {"no line end", "Folder /home/a/Tarnwell", "Folder /home/a/Tarnwell"},
        {"CR LF", "Folder\r\nsecond", "Folder"},
        {"only the first line", "first\nsecond\n", "first"},
        {"empty", "", ""},
        {"cut to the field", std::string(1000, 'x'), std::string(400, 'x')},
    };
    const fs::path file = "notice-under-test";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(file, std::ios::binary) << c.content;
        EXPECT_EQ(take_start_notice(file), c.shown);
        EXPECT_FALSE(fs::exists(file)) << "a notice shows only once";
        EXPECT_EQ(take_start_notice(file), "");
    }
}

TEST(StartNotice, NothingWithoutAFileAndAFolderIsLeftAlone) {
    EXPECT_EQ(take_start_notice("no-such-notice"), "");
    fs::create_directory("notice-folder");
    EXPECT_EQ(take_start_notice("notice-folder"), "");
    EXPECT_TRUE(fs::is_directory("notice-folder"));
    fs::remove("notice-folder");
}
