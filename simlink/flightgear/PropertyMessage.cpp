#include "simlink/flightgear/PropertyMessage.h"

#include <QString>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "simlink/flightgear/NetworkText.h"

namespace simlink::flightgear {

namespace {

double number_of_text(std::string_view s) {
    // Untyped and string properties hold text; a number written there still reads.
    if (s == "true")
        return 1;
    double d = 0;
    std::from_chars(s.data(), s.data() + s.size(), d);
    return d;
}

// The top-level path, value and ts of a message, read as the parser goes: a document built for
// each message would cost more than everything else the link does with it.
struct Fields final : nlohmann::json_sax<nlohmann::json> {
    int depth = 0;
    bool object = false;
    std::string at;  // the current top-level key
    std::optional<std::string> path;
    double value = 0, ts = std::nan("");

    bool top() const { return depth == 1; }
    bool number(double d) {
        if (top() && at == "value")
            value = d;
        else if (top() && at == "ts")
            ts = d;
        return true;
    }
    bool null() override { return true; }
    bool boolean(bool b) override {
        if (top() && at == "value")
            value = b ? 1 : 0;
        return true;
    }
    bool number_integer(number_integer_t n) override { return number(static_cast<double>(n)); }
    bool number_unsigned(number_unsigned_t n) override { return number(static_cast<double>(n)); }
    bool number_float(number_float_t d, const string_t&) override { return number(d); }
    bool string(string_t& s) override {
        if (top() && at == "path")
            path = std::move(s);
        else if (top() && at == "value")
            value = number_of_text(s);
        return true;
    }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        object = object || depth == 0;
        ++depth;
        return true;
    }
    bool key(string_t& k) override {
        if (top())
            at = std::move(k);
        return true;
    }
    bool end_object() override {
        --depth;
        return true;
    }
    bool start_array(std::size_t) override {
        ++depth;
        return true;
    }
    bool end_array() override {
        --depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }
};

bool read_with_json(std::string_view text, std::string& path, double& value, double* ts) {
    Fields f;
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &f)) {
        // FlightGear writes an infinite or undefined double as a bare inf or nan, which is no
        // JSON. Quoted, it reads as the text a number is read from.
        const std::string fixed = quote_bare_numbers(text);
        f = Fields{};
        if (!nlohmann::json::sax_parse(fixed, &f))
            return false;
    }
    if (!f.object || !f.path)
        return false;
    path = std::move(*f.path);
    value = f.value;
    if (ts)
        *ts = f.ts;
    return true;
}

// The flat shape FlightGear writes: one object of keys with plain strings (ASCII, no escapes),
// JSON numbers, true, false or null. Read when the text is exactly that, with what the full
// reader would make of it; nullopt for anything else, which the full reader then takes.
template <class Char>
class FlatReader {
public:
    FlatReader(const Char* p, const Char* end) : p_(p), end_(end) {}

    // true: read, path found; false: read, no path (no property).
    std::optional<bool> read(std::string& path, double& value, double& ts) {
        bool have_path = false;
        value = 0;
        ts = std::nan("");
        skip_blank();
        if (!take('{'))
            return std::nullopt;
        skip_blank();
        if (take('}'))
            return finish(false);
        for (;;) {
            const Char* key;
            const Char* key_end;
            if (!string(key, key_end))
                return std::nullopt;
            skip_blank();
            if (!take(':'))
                return std::nullopt;
            skip_blank();
            const Key k = key_of(key, key_end);
            if (p_ == end_)
                return std::nullopt;
            const Char c = *p_;
            if (c == '"') {
                const Char* s;
                const Char* s_end;
                if (!string(s, s_end))
                    return std::nullopt;
                if (k == Key::Path) {
                    // ASCII: one char per code unit. Copied by hand: assigning from another
                    // character type would build a temporary string for every message.
                    path.resize(static_cast<size_t>(s_end - s));
                    std::copy(s, s_end, path.begin());
                    have_path = true;
                } else if (k == Key::Value) {
                    value = number_of_text(std::string(s, s_end));
                }
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                const Char* n = p_;
                if (!number_text())
                    return std::nullopt;
                const auto d = number_of(n, p_);
                if (!d)
                    return std::nullopt;
                if (k == Key::Value)
                    value = *d;
                else if (k == Key::Ts)
                    ts = *d;
            } else if (word("true")) {
                if (k == Key::Value)
                    value = 1;
            } else if (word("false")) {
                if (k == Key::Value)
                    value = 0;
            } else if (!word("null")) {
                return std::nullopt;  // nesting, or a bare inf or nan
            }
            skip_blank();
            if (take('}'))
                return finish(have_path);
            if (!take(','))
                return std::nullopt;
            skip_blank();
        }
    }

private:
    enum class Key { Other, Path, Value, Ts };

    std::optional<bool> finish(bool have_path) {
        skip_blank();
        if (p_ != end_)
            return std::nullopt;
        return have_path;
    }
    static bool same(const Char* b, const Char* e, std::string_view s) {
        if (static_cast<size_t>(e - b) != s.size())
            return false;
        for (char c : s)
            if (*b++ != static_cast<Char>(c))
                return false;
        return true;
    }
    static Key key_of(const Char* b, const Char* e) {
        return same(b, e, "path")    ? Key::Path
               : same(b, e, "value") ? Key::Value
               : same(b, e, "ts")    ? Key::Ts
                                     : Key::Other;
    }
    void skip_blank() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r'))
            ++p_;
    }
    bool take(char c) {
        if (p_ == end_ || *p_ != static_cast<Char>(c))
            return false;
        ++p_;
        return true;
    }
    bool word(std::string_view w) {
        if (static_cast<size_t>(end_ - p_) < w.size() || !same(p_, p_ + w.size(), w))
            return false;
        p_ += w.size();
        return true;
    }
    // A string of printable ASCII without escapes; its characters between b and e.
    bool string(const Char*& b, const Char*& e) {
        if (!take('"'))
            return false;
        b = p_;
        while (p_ != end_ && *p_ != '"') {
            const auto c = static_cast<unsigned>(*p_);
            if (c < 0x20 || c >= 0x7f || c == '\\')
                return false;
            ++p_;
        }
        e = p_;
        return take('"');
    }
    bool digits() {
        const Char* b = p_;
        while (p_ != end_ && *p_ >= '0' && *p_ <= '9')
            ++p_;
        return p_ != b;
    }
    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, as JSON has it.
    bool number_text() {
        take('-');
        if (take('0')) {
            if (p_ != end_ && *p_ >= '0' && *p_ <= '9')
                return false;
        } else if (!digits()) {
            return false;
        }
        if (take('.') && !digits())
            return false;
        if (take('e') || take('E')) {
            if (!take('+'))
                take('-');
            if (!digits())
                return false;
        }
        return true;
    }
    // A number's text (checked by number_text) as a double; nullopt where the full reader must
    // judge (out of range). Most of FlightGear's numbers have at most 15 significant digits and
    // a small exponent: the digits as an integer and one exact power of ten give the correctly
    // rounded value with one multiplication or division, far cheaper than the library's
    // conversion, which takes the rest.
    static std::optional<double> number_of(const Char* b, const Char* e) {
        static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        const Char* p = b;
        const bool negative = *p == '-';
        p += negative;
        uint64_t digits = 0;
        int significant = 0, exponent = 0;
        bool fraction = false;
        for (; p != e && *p != 'e' && *p != 'E'; ++p) {
            if (*p == '.') {
                fraction = true;
                continue;
            }
            if (significant > 0 || *p != '0')
                ++significant;
            digits = digits * 10 + static_cast<uint64_t>(*p - '0');
            exponent -= fraction;
        }
        if (p != e) {
            ++p;
            const bool down = *p == '-';
            p += *p == '-' || *p == '+';
            int n = 0;
            for (; p != e && n < 1000; ++p)
                n = n * 10 + static_cast<int>(*p - '0');
            exponent += down ? -n : n;
        }
        if (significant <= 15 && exponent >= -22 && exponent <= 22) {
            const double m = static_cast<double>(digits);  // exact below 2^53
            const double d = exponent < 0 ? m / kTens[-exponent] : m * kTens[exponent];
            return negative ? -d : d;
        }
        std::string s(b, e);
        double d = 0;
        const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), d);
        if (error != std::errc() || end != s.data() + s.size())
            return std::nullopt;
        return d;
    }

    const Char* p_;
    const Char* const end_;
};

template <class Char>
std::optional<bool> read_flat(const Char* b, const Char* e, std::string& path, double& value,
                              double* ts) {
    double t = 0, v = 0;
    const auto r = FlatReader<Char>(b, e).read(path, v, t);
    if (r && *r) {
        value = v;
        if (ts)
            *ts = t;
    }
    return r;
}

}  // namespace

bool read_property_message(std::string_view text, std::string& path, double& value, double* ts) {
    if (const auto r = read_flat(text.data(), text.data() + text.size(), path, value, ts))
        return *r;
    return read_with_json(text, path, value, ts);
}

bool read_property_message(QStringView text, std::string& path, double& value, double* ts) {
    const auto* b = reinterpret_cast<const char16_t*>(text.utf16());
    if (const auto r = read_flat(b, b + text.size(), path, value, ts))
        return *r;
    const QByteArray raw = text.toUtf8();
    return read_with_json(std::string_view(raw.constData(), static_cast<size_t>(raw.size())), path,
                          value, ts);
}

}  // namespace simlink::flightgear
