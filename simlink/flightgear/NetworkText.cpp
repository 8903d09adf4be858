#include "simlink/flightgear/NetworkText.h"

namespace simlink::flightgear {

namespace {

bool letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool digit(char c) {
    return c >= '0' && c <= '9';
}
bool word_char(char c) {
    return letter(c) || digit(c) || c == '_';
}
bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Length of a bare -?(inf|nan) starting at i and not running on into a longer word; 0 if none.
size_t bare_number_at(std::string_view t, size_t i) {
    size_t n = i < t.size() && t[i] == '-' ? 1 : 0;
    const std::string_view rest = t.substr(i + n);
    if (rest.substr(0, 3) != "inf" && rest.substr(0, 3) != "nan")
        return 0;
    n += 3;
    if (i + n < t.size() && word_char(t[i + n]))
        return 0;
    return n;
}

}  // namespace

std::string quote_bare_numbers(std::string_view t) {
    std::string out;
    out.reserve(t.size() + 16);
    bool in_string = false, escaped = false;
    char before = 0;  // the last character outside strings that is not blank
    for (size_t i = 0; i < t.size();) {
        const char c = t[i];
        if (in_string) {
            out += c;
            ++i;
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false, before = '"';
            continue;
        }
        if (before == ':' || before == '[' || before == ',') {
            if (const size_t n = bare_number_at(t, i)) {
                out += '"';
                out.append(t.substr(i, n));
                out += '"';
                before = '"';
                i += n;
                continue;
            }
        }
        out += c;
        ++i;
        if (c == '"')
            in_string = true;
        else if (!blank(c))
            before = c;
    }
    return out;
}

bool good_property_path(std::string_view p) {
    if (p.empty() || p.size() > kMaxPropertyPath)
        return false;
    size_t i = 0;
    while (i < p.size()) {
        if (p[i++] != '/')
            return false;
        if (i >= p.size() || !(letter(p[i]) || p[i] == '_'))
            return false;
        while (i < p.size() && (word_char(p[i]) || p[i] == '.' || p[i] == '-'))
            ++i;
        if (i < p.size() && p[i] == '[') {
            ++i;
            if (p.substr(i, 3) == "{i}") {
                i += 3;
            } else {
                const size_t first = i;
                while (i < p.size() && digit(p[i]))
                    ++i;
                if (i == first)
                    return false;
            }
            if (i >= p.size() || p[i++] != ']')
                return false;
        }
    }
    return true;
}

bool plain_aircraft_name(std::string_view name) {
    if (name.empty() || name.size() > kMaxAircraftName || name.find("..") != name.npos)
        return false;
    for (const char c : name)
        if (!(word_char(c) || c == '.' || c == '-'))
            return false;
    return true;
}

std::string printable_excerpt(std::string_view text, size_t max_chars) {
    std::string out;
    for (size_t i = 0; i < text.size() && i < max_chars; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
    }
    if (text.size() > max_chars)
        out += "...";
    return out;
}

}  // namespace simlink::flightgear
