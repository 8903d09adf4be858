#include "config/PanelsSetting.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Where the "panels" line's value starts, or npos when line is no such line. A comment starts
// at "#" or ";" as everywhere in the file.
size_t panels_value_at(std::string_view line) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || line.substr(0, eq).find_first_of("#;") != line.npos)
        return std::string_view::npos;
    std::string key(trimmed(line.substr(0, eq)));
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key == "panels" ? eq + 1 : std::string_view::npos;
}

std::string joined(const std::vector<std::string>& names) {
    std::string s = "panels =";
    for (size_t i = 0; i < names.size(); ++i)
        s += (i ? ", " : " ") + names[i];
    return s;
}

// Calls f(line, has_newline) for each line of text.
template <typename F>
void for_each_line(std::string_view text, F f) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        const bool newline = end != std::string_view::npos;
        if (!newline)
            end = text.size();
        f(text.substr(pos, end - pos), newline);
        pos = end + 1;
    }
}

}  // namespace

std::vector<std::string> parse_panels_line(std::string_view text) {
    std::vector<std::string> names;
    bool found = false;
    for_each_line(text, [&](std::string_view line, bool) {
        const size_t at = found ? std::string_view::npos : panels_value_at(line);
        if (at == std::string_view::npos)
            return;
        found = true;
        std::string_view value = line.substr(at);
        value = value.substr(0, value.find_first_of("#;\r"));
        while (!value.empty()) {
            const size_t comma = value.find(',');
            const std::string_view name = trimmed(value.substr(0, comma));
            if (!name.empty())
                names.emplace_back(name);
            value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        }
    });
    return names;
}

std::string with_panels_line(std::string_view text, const std::vector<std::string>& names) {
    std::string out;
    bool written = false;
    for_each_line(text, [&](std::string_view line, bool newline) {
        const size_t at = panels_value_at(line);
        if (at == std::string_view::npos) {
            out += line;
        } else if (written) {
            return;  // a later duplicate would only contradict the line written
        } else {
            written = true;
            out += joined(names);
            const std::string_view rest = line.substr(at);
            if (const size_t c = rest.find_first_of("#;"); c != std::string_view::npos)
                out += std::string("  ") + std::string(rest.substr(c));
            else if (!rest.empty() && rest.back() == '\r')
                out += '\r';
        }
        if (newline)
            out += '\n';
    });
    if (!written) {
        if (!out.empty() && out.back() != '\n')
            out += '\n';
        out += joined(names) + "\n";
    }
    return out;
}

std::vector<std::string> read_panels_setting(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return parse_panels_line(text.str());
}

bool write_panels_setting(const std::string& path, const std::vector<std::string>& names) {
    std::string old;
    if (std::ifstream in(path, std::ios::binary); in) {
        std::ostringstream text;
        text << in.rdbuf();
        old = text.str();
    }
    const std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << with_panels_line(old, names);
        if (!out.flush())
            return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}
