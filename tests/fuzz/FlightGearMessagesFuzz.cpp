// Whatever arrives on the FlightGear socket, as the link reads it: one WebSocket text message
// into read_property_message (its reader of FlightGear's flat shape, and the full JSON reader with
// the pass that quotes bare inf and nan), and the checks made
// on text from the network (aircraft name, console excerpt). Linear time (libFuzzer's timeout
// catches anything worse; a regular expression once overflowed the stack here), and:
//   - quoting only inserts '"' and is idempotent: quoted text has no bare number left;
//   - a message that reads once reads the same again, also from Qt's UTF-16 text;
//   - an aircraft name that passes has no '/', no "..", and only its allowed characters;
//   - an excerpt is printable ASCII and never longer than asked, plus "...".
#include <QByteArray>
#include <QString>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "simlink/flightgear/NetworkText.h"
#include "simlink/flightgear/PropertyMessage.h"

using namespace simlink::flightgear;

namespace {

std::string without_quotes(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != '"')
            out += c;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::string quoted = quote_bare_numbers(text);
    FUZZ_REQUIRE(quoted.size() >= text.size());
    FUZZ_REQUIRE(without_quotes(quoted) == without_quotes(text));
    FUZZ_REQUIRE(quote_bare_numbers(quoted) == quoted);

    // Read again, from Qt's UTF-16 text when the bytes are UTF-8 that survives the trip (the link
    // reads that form): both readers, the flat one and the full one, must agree.
    std::string path, again_path;
    double value = 0, ts = 0, again_value = 0, again_ts = 0;
    const bool read = read_property_message(text, path, value, &ts);
    const QString utf16 = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const QByteArray back = utf16.toUtf8();
    const bool same_bytes =
        std::string_view(back.constData(), static_cast<size_t>(back.size())) == text;
    const bool again =
        same_bytes ? read_property_message(QStringView(utf16), again_path, again_value, &again_ts)
                   : read_property_message(text, again_path, again_value, &again_ts);
    FUZZ_REQUIRE(read == again);
    if (read) {
        FUZZ_REQUIRE(path == again_path);
        FUZZ_REQUIRE(value == again_value || (std::isnan(value) && std::isnan(again_value)));
        FUZZ_REQUIRE(ts == again_ts || (std::isnan(ts) && std::isnan(again_ts)));
    }

    if (plain_aircraft_name(text)) {
        FUZZ_REQUIRE(!text.empty() && text.size() <= kMaxAircraftName);
        FUZZ_REQUIRE(text.find('/') == text.npos && text.find("..") == text.npos);
        FUZZ_REQUIRE(text.find('\0') == text.npos);
    }
    const std::string excerpt = printable_excerpt(text, 64);
    FUZZ_REQUIRE(excerpt.size() <= 64 + 3);
    for (char c : excerpt)
        FUZZ_REQUIRE(c >= 0x20 && c < 0x7f);
    return 0;
}
