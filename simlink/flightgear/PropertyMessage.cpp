#include "simlink/flightgear/PropertyMessage.h"

#include <QString>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// A literal of the reader's, in both character types.
template <size_t N>
struct Literal {
    static constexpr size_t size = N - 1;
    char narrow[N - 1];
    char16_t wide[N - 1];
    constexpr Literal(const char (&s)[N]) : narrow(), wide() {
        for (size_t i = 0; i < size; ++i) {
            narrow[i] = s[i];
            wide[i] = static_cast<char16_t>(s[i]);
        }
    }
};

// The flat shape FlightGear writes: one object of keys with plain strings (ASCII, no escapes),
// JSON numbers, true, false or null. Read when the text is exactly that, with what the full
// reader would make of it; nullopt for anything else, which the full reader then takes.
template <class Char>
class FlatReader {
public:
    FlatReader(const Char* p, const Char* end) : begin_(p), p_(p), end_(end) {}

    // true: read, path found; false: read, no path (no property).
    std::optional<bool> read(std::string& path, double& value, double& ts) {
        if (read_usual(path, value, ts))
            return true;
        p_ = begin_;
        return read_any(path, value, ts);
    }

private:
    enum class Key { Other, Path, Value, Ts };

    // FlightGear's own layout, its keys in its order and no blanks:
    //   {"path":"…","name":"…","value":…,"type":"…","index":…,"ts":…,"nChildren":…}
    // with a number, true or false for the value. The keys are compared whole instead of being
    // read and looked up. False when the text differs anywhere; read_any then takes it.
    bool read_usual(std::string& path, double& value, double& ts) {
        const Char* s;
        const Char* e;
        double unused = 0;
        if (!text<R"({"path":)">() || !string(s, e))
            return false;
        const auto path_begin = s, path_end = e;
        if (!text<R"(,"name":)">() || !string(s, e) || !text<R"(,"value":)">())
            return false;
        if (word("true"))
            value = 1;
        else if (word("false"))
            value = 0;
        else if (!number(true, value))
            return false;
        if (!text<R"(,"type":)">() || !string(s, e) || !text<R"(,"index":)">() ||
            !number(false, unused) || !text<R"(,"ts":)">() || !number(true, ts) ||
            !text<R"(,"nChildren":)">() || !number(false, unused) || !text<"}">() || p_ != end_)
            return false;
        copy_path(path_begin, path_end, path);
        return true;
    }

    // Any flat object, its keys in any order, blanks between the parts.
    std::optional<bool> read_any(std::string& path, double& value, double& ts) {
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
                    copy_path(s, s_end, path);
                    have_path = true;
                } else if (k == Key::Value) {
                    value = number_of_text(std::string(s, s_end));
                }
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                // Only the value and the frame time are converted; other numbers are checked.
                double d = 0;
                if (!number(k == Key::Value || k == Key::Ts, d))
                    return std::nullopt;
                if (k == Key::Value)
                    value = d;
                else if (k == Key::Ts)
                    ts = d;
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

    // ASCII: one char per code unit. Copied by hand: assigning from another character type would
    // build a temporary string for every message.
    [[gnu::always_inline]] static void copy_path(const Char* b, const Char* e, std::string& path) {
        path.resize(static_cast<size_t>(e - b));
        std::copy(b, e, path.begin());
    }
    // The literal's characters, next: one compare of the whole literal.
    template <Literal L>
    bool text() {
        if (static_cast<size_t>(end_ - p_) < L.size)
            return false;
        if constexpr (sizeof(Char) == 2) {
            if (std::memcmp(p_, L.wide, sizeof L.wide) != 0)
                return false;
        } else if (std::memcmp(p_, L.narrow, sizeof L.narrow) != 0) {
            return false;
        }
        p_ += L.size;
        return true;
    }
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
        p_ = plain_run(p_, end_);
        e = p_;
        return take('"');
    }
    static bool plain(Char c) {
        const auto u = static_cast<unsigned>(c);
        return u >= 0x20 && u < 0x7f && u != '"' && u != '\\';
    }
    // The plain characters from p on: printable ASCII other than '"' and '\\'. FlightGear's
    // strings are most of a message, so Qt's UTF-16 text is looked at eight units at a time.
    static const Char* plain_run(const Char* p, const Char* end) {
#if defined(__SSE2__)
        if constexpr (sizeof(Char) == 2) {
            const __m128i quote = _mm_set1_epi16('"'), backslash = _mm_set1_epi16('\\'),
                          below = _mm_set1_epi16(0x20), above = _mm_set1_epi16(0x7e);
            for (; end - p >= 8; p += 8) {
                const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                // Signed compares: a unit from 0x8000 up counts as below 0x20.
                const __m128i stop = _mm_or_si128(
                    _mm_or_si128(_mm_cmpeq_epi16(c, quote), _mm_cmpeq_epi16(c, backslash)),
                    _mm_or_si128(_mm_cmplt_epi16(c, below), _mm_cmpgt_epi16(c, above)));
                if (const int mask = _mm_movemask_epi8(stop))
                    return p + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
            }
        }
#endif
        while (p != end && plain(*p))
            ++p;
        return p;
    }
    static bool digit(Char c) {
        return c >= '0' && c <= '9';
    }
    // The digits from p on, added to digits; where they end.
    [[gnu::always_inline]] static const Char* digit_run(const Char* p, const Char* end,
                                                        uint64_t& digits) {
        for (; p != end && digit(*p); ++p)
            digits = digits * 10 + static_cast<uint64_t>(*p - '0');
        return p;
    }
    // A JSON number, -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, read in one pass; false
    // when the text is not one or (only when converted) is out of range, which the full reader
    // judges. Most of FlightGear's numbers have at most 15 digits and a small exponent: the
    // digits as an integer and one exact power of ten give the correctly rounded value with one
    // multiplication or division, far cheaper than the library's conversion, which takes the
    // rest (leading zeros included, which only FlightGear's tiny numbers have).
    [[gnu::always_inline]] bool number(bool convert, double& out) {
        static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        // Read through a local pointer: this runs for every number of every message.
        const Char* const b = p_;
        const Char* const end = end_;
        const Char* p = b;
        const bool negative = p != end && *p == '-';
        p += negative;
        uint64_t digits = 0;
        int count = 0, exponent = 0;
        if (p != end && *p == '0') {
            if (++p != end && digit(*p))
                return false;
        } else {
            const Char* q = digit_run(p, end, digits);
            if (q == p)
                return false;
            count += static_cast<int>(q - p);
            p = q;
        }
        if (p != end && *p == '.') {
            ++p;
            const Char* q = digit_run(p, end, digits);
            if (q == p)
                return false;
            count += static_cast<int>(q - p);
            exponent -= static_cast<int>(q - p);
            p = q;
        }
        if (p != end && (*p == 'e' || *p == 'E')) {
            ++p;
            const bool down = p != end && *p == '-';
            p += p != end && (*p == '-' || *p == '+');
            const Char* from = p;
            int n = 0;
            for (; p != end && digit(*p); ++p)
                n = n < 10000 ? n * 10 + static_cast<int>(*p - '0') : n;
            if (p == from)
                return false;
            exponent += down ? -n : n;
        }
        p_ = p;
        if (!convert)
            return true;
        if (count <= 15 && exponent >= -22 && exponent <= 22) {
            const double m = static_cast<double>(digits);  // exact below 2^53
            const double d = exponent < 0 ? m / kTens[-exponent] : m * kTens[exponent];
            out = negative ? -d : d;
            return true;
        }
        const std::string spelled(b, p);
        const auto [last, error] =
            std::from_chars(spelled.data(), spelled.data() + spelled.size(), out);
        return error == std::errc() && last == spelled.data() + spelled.size();
    }

    const Char* const begin_;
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
