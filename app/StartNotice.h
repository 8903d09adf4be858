#pragma once
// A message the launcher leaves in the folder Tarnwell runs in (where the user's own folder is,
// on its first start), shown once in the window's message field.

#include <filesystem>
#include <string>

inline constexpr const char* kStartNoticeFile = ".start-notice";

// The file's first line, without its line end and cut to a length the field can show; empty
// when there is no such file. The file is removed so that the message shows only once.
std::string take_start_notice(const std::filesystem::path& file = kStartNoticeFile);
