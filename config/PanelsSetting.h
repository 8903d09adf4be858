#pragma once
// The panels the user chose on the Panels page, remembered in the simulator settings file as one
// line "panels = NAME, NAME, ..." (stable port names, or a virtual port's link path). Tarnwell
// rewrites only that line; the file's other lines and its comments stay as the user left them.

#include <string>
#include <string_view>
#include <vector>

// The names on the first "panels =" line of text, in their order; none without such a line.
std::vector<std::string> parse_panels_line(std::string_view text);

// text with its "panels =" line saying names: the first such line replaced in place (a comment
// after it kept), later ones dropped, or a new line at the end when there was none.
std::string with_panels_line(std::string_view text, const std::vector<std::string>& names);

// The file's chosen panels; none when it is missing or unreadable.
std::vector<std::string> read_panels_setting(const std::string& path);
// Rewrites the file's "panels =" line (making the file when missing). The new text replaces the
// old in one rename, so a reader never sees half a file. False when it could not be written.
bool write_panels_setting(const std::string& path, const std::vector<std::string>& names);
