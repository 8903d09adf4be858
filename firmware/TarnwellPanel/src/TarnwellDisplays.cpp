#include "TarnwellDisplays.h"

#include "TarnwellPanel.h"

void TarnwellSegmentDisplay::print(uint8_t position, const char* text) {
    for (; *text; ++text)
        setDigit(position++, tarnwell::segmentsOf(*text));
}

// MAX7219: 16-bit frames, register in the high byte, MSB first on DIN, taken on CLK's rising
// edge; LOAD's rising edge latches the last frame each chip holds. The frame for the farthest
// chip goes first.
TarnwellMax7219::TarnwellMax7219(TarnwellPanel& panel, uint8_t dinPin, uint8_t clkPin,
                                 uint8_t loadPin, uint8_t chips)
    : TarnwellSegmentDisplay(panel),
      din_(dinPin),
      clk_(clkPin),
      load_(loadPin),
      chips_(chips > kMaxChips ? kMaxChips : chips) {}

void TarnwellMax7219::begin() {
    pinMode(din_, OUTPUT);
    pinMode(clk_, OUTPUT);
    pinMode(load_, OUTPUT);
    digitalWrite(load_, HIGH);
    refresh();
}

void TarnwellMax7219::sendAll(uint8_t reg, const uint8_t* data) {
    digitalWrite(load_, LOW);
    for (int8_t c = static_cast<int8_t>(chips_ - 1); c >= 0; --c) {
        shiftOut(din_, clk_, MSBFIRST, reg);
        shiftOut(din_, clk_, MSBFIRST, data[c]);
    }
    digitalWrite(load_, HIGH);
}

void TarnwellMax7219::sendAll(uint8_t reg, uint8_t value) {
    uint8_t same[kMaxChips];
    for (uint8_t& v : same)
        v = value;
    sendAll(reg, same);
}

void TarnwellMax7219::setDigit(uint8_t position, uint8_t segments) {
    if (position >= chips_ * 8)
        return;
    const uint8_t v = tarnwell::max7219Segments(segments);
    if (digits_[position] == v)
        return;
    digits_[position] = v;
    dirty_ = static_cast<uint8_t>(dirty_ | 1u << (7 - position % 8));
}

void TarnwellMax7219::brightness(uint8_t level) {
    brightness_ = level > 15 ? 15 : level;
    settings_ = true;
}

void TarnwellMax7219::blank(bool off) {
    blank_ = off;
    settings_ = true;
}

void TarnwellMax7219::refresh() {
    if (settings_) {
        settings_ = false;
        sendAll(0x0F, static_cast<uint8_t>(0));  // no display test
        sendAll(0x09, static_cast<uint8_t>(0));  // no BCD decoding: segments as given
        sendAll(0x0B, static_cast<uint8_t>(7));  // all 8 digits
        sendAll(0x0A, brightness_);
        sendAll(0x0C, static_cast<uint8_t>(blank_ ? 0 : 1));
    }
    // One digit register across the chain at a time, the inputs read in between.
    for (uint8_t r = 1; r <= 8; ++r) {
        if (!(dirty_ & (1u << (r - 1))))
            continue;
        dirty_ = static_cast<uint8_t>(dirty_ & ~(1u << (r - 1)));
        uint8_t data[kMaxChips];
        for (uint8_t c = 0; c < chips_; ++c)
            data[c] = digits_[c * 8 + (8 - r)];
        sendAll(r, data);
        panel_.idle();
    }
}

// TM1637: start and stop like I2C, bytes LSB first, a ninth clock for the chip's
// acknowledgement (DIO let go then).
TarnwellTm1637::TarnwellTm1637(TarnwellPanel& panel, uint8_t clkPin, uint8_t dioPin, uint8_t digits)
    : TarnwellSegmentDisplay(panel), clk_(clkPin), dio_(dioPin), count_(digits > 6 ? 6 : digits) {}

void TarnwellTm1637::begin() {
    pinMode(clk_, OUTPUT);
    pinMode(dio_, OUTPUT);
    digitalWrite(clk_, HIGH);
    digitalWrite(dio_, HIGH);
    refresh();
}

void TarnwellTm1637::start() {
    digitalWrite(dio_, HIGH);
    digitalWrite(clk_, HIGH);
    bitDelay();
    digitalWrite(dio_, LOW);
    bitDelay();
}

void TarnwellTm1637::stop() {
    digitalWrite(clk_, LOW);
    digitalWrite(dio_, LOW);
    bitDelay();
    digitalWrite(clk_, HIGH);
    bitDelay();
    digitalWrite(dio_, HIGH);
    bitDelay();
}

void TarnwellTm1637::writeByte(uint8_t b) {
    for (uint8_t i = 0; i < 8; ++i) {
        digitalWrite(clk_, LOW);
        digitalWrite(dio_, (b >> i) & 1u ? HIGH : LOW);
        bitDelay();
        digitalWrite(clk_, HIGH);
        bitDelay();
    }
    digitalWrite(clk_, LOW);
    pinMode(dio_, INPUT_PULLUP);
    bitDelay();
    digitalWrite(clk_, HIGH);
    bitDelay();
    digitalWrite(clk_, LOW);
    pinMode(dio_, OUTPUT);
    digitalWrite(dio_, LOW);
}

void TarnwellTm1637::setDigit(uint8_t position, uint8_t segments) {
    if (position >= count_ || digits_[position] == segments)
        return;
    digits_[position] = segments;
    dirty_ = true;
}

void TarnwellTm1637::brightness(uint8_t level) {
    brightness_ = level > 7 ? 7 : level;
    dirty_ = true;
}

void TarnwellTm1637::refresh() {
    if (!dirty_)
        return;
    dirty_ = false;
    start();
    writeByte(0x40);  // data, address counting up
    stop();
    start();
    writeByte(0xC0);  // from address 0
    for (uint8_t i = 0; i < count_; ++i)
        writeByte(digits_[i]);
    stop();
    start();
    writeByte(static_cast<uint8_t>(0x88 | brightness_));  // display on
    stop();
}

TarnwellDigits::TarnwellDigits(TarnwellPanel& panel, TarnwellSegmentDisplay& display,
                               uint8_t variable, uint8_t position, uint8_t width, uint8_t decimals,
                               float step)
    : TarnwellDevice(panel, variable),
      display_(display),
      position_(position),
      width_(width > tarnwell::kMaxDigits ? tarnwell::kMaxDigits : width),
      decimals_(decimals),
      step_(step) {}

void TarnwellDigits::value(float v) {
    char chars[tarnwell::kMaxDigits];
    uint16_t dots;
    tarnwell::formatDigits(tarnwell::snapToStep(v, step_), width_, decimals_, chars, &dots);
    for (uint8_t i = 0; i < width_; ++i)
        display_.setDigit(
            static_cast<uint8_t>(position_ + i),
            static_cast<uint8_t>(tarnwell::segmentsOf(chars[i]) | ((dots >> i) & 1u ? 0x80 : 0)));
}

// HD44780.
TarnwellLcd::TarnwellLcd(TarnwellPanel& panel, uint8_t cols, uint8_t rows)
    : TarnwellDevice(panel), cols_(cols), rows_(rows) {
    if (static_cast<uint16_t>(cols_) * rows_ > kMaxCells)
        rows_ = static_cast<uint8_t>(kMaxCells / cols_);
    for (char& c : text_)
        c = ' ';
    for (uint8_t& d : dirty_)
        d = 0xFF;
}

void TarnwellLcd::print(uint8_t row, uint8_t col, const char* text) {
    for (; *text && row < rows_ && col < cols_; ++text, ++col) {
        const uint8_t i = static_cast<uint8_t>(row * cols_ + col);
        if (text_[i] == *text)
            continue;
        text_[i] = *text;
        dirty_[i / 8] = static_cast<uint8_t>(dirty_[i / 8] | 1u << (i % 8));
    }
}

void TarnwellLcd::command(uint8_t c) {
    nibble(false, c >> 4);
    nibble(false, c & 0x0F);
    delayMicroseconds(40);
}

void TarnwellLcd::write(uint8_t c) {
    nibble(true, c >> 4);
    nibble(true, c & 0x0F);
    delayMicroseconds(40);
}

// The power-on sequence that brings the controller into 4-bit mode from any state.
void TarnwellLcd::begin() {
    setupBus();
    delay(50);
    nibble(false, 0x3);
    delay(5);
    nibble(false, 0x3);
    delayMicroseconds(150);
    nibble(false, 0x3);
    delayMicroseconds(150);
    nibble(false, 0x2);
    delayMicroseconds(150);
    command(0x28);  // 4 bits, two lines, 5x8
    command(0x0C);  // display on, no cursor
    command(0x01);  // clear
    delay(2);
    command(0x06);  // the address counts up
    cursor_ = -1;
}

// A few changed characters each time; the address is set only where the writes jump.
void TarnwellLcd::refresh() {
    const uint8_t cells = static_cast<uint8_t>(cols_ * rows_);
    uint8_t written = 0;
    for (uint8_t i = 0; i < cells && written < 8; ++i) {
        if (!(dirty_[i / 8] & (1u << (i % 8))))
            continue;
        dirty_[i / 8] = static_cast<uint8_t>(dirty_[i / 8] & ~(1u << (i % 8)));
        if (cursor_ != i) {
            const uint8_t row = i / cols_, col = i % cols_;
            const uint8_t base = row == 0   ? 0x00
                                 : row == 1 ? 0x40
                                 : row == 2 ? cols_
                                            : 0x40 + cols_;
            command(static_cast<uint8_t>(0x80 | (base + col)));
        }
        write(static_cast<uint8_t>(text_[i]));
        cursor_ = (i + 1) % cols_ == 0 ? -1 : i + 1;
        ++written;
        panel_.idle();
    }
}

TarnwellLcdParallel::TarnwellLcdParallel(TarnwellPanel& panel, uint8_t rs, uint8_t en, uint8_t d4,
                                         uint8_t d5, uint8_t d6, uint8_t d7, uint8_t cols,
                                         uint8_t rows)
    : TarnwellLcd(panel, cols, rows), rs_(rs), en_(en), d_{d4, d5, d6, d7} {}

void TarnwellLcdParallel::setupBus() {
    pinMode(rs_, OUTPUT);
    pinMode(en_, OUTPUT);
    digitalWrite(en_, LOW);
    for (uint8_t p : d_)
        pinMode(p, OUTPUT);
}

void TarnwellLcdParallel::nibble(bool data, uint8_t value) {
    digitalWrite(rs_, data ? HIGH : LOW);
    for (uint8_t i = 0; i < 4; ++i)
        digitalWrite(d_[i], (value >> i) & 1u ? HIGH : LOW);
    digitalWrite(en_, HIGH);
    delayMicroseconds(1);
    digitalWrite(en_, LOW);  // the controller takes the nibble on E's falling edge
    delayMicroseconds(1);
}

// A small I2C (TWI) master on the board's own hardware, 100 kHz.
namespace {

bool twiWait() {
    for (uint16_t n = 0; n < 20000; ++n)
        if (TWCR & _BV(TWINT))
            return true;
    return false;
}

bool twiStatus(uint8_t want) {
    return twiWait() && (TWSR & 0xF8) == want;
}

}  // namespace

TarnwellLcdI2c::TarnwellLcdI2c(TarnwellPanel& panel, uint8_t address, uint8_t cols, uint8_t rows)
    : TarnwellLcd(panel, cols, rows), address_(address) {}

void TarnwellLcdI2c::setupBus() {
    digitalWrite(SDA, HIGH);  // the pins' pull-ups, for a backpack without its own
    digitalWrite(SCL, HIGH);
    TWSR = 0;
    TWBR = static_cast<uint8_t>((F_CPU / 100000UL - 16) / 2);
    TWCR = _BV(TWEN);
}

bool TarnwellLcdI2c::send(const uint8_t* bytes, uint8_t n) {
    bool ok = true;
    TWCR = _BV(TWINT) | _BV(TWSTA) | _BV(TWEN);
    if (!twiWait() || ((TWSR & 0xF8) != 0x08 && (TWSR & 0xF8) != 0x10)) {
        ok = false;
    } else {
        TWDR = static_cast<uint8_t>(address_ << 1);
        TWCR = _BV(TWINT) | _BV(TWEN);
        // Address sent and acknowledged (0x18); taken like a data acknowledgement (0x28) as
        // Arduino's Wire library does, which some TWI models report here.
        ok = twiWait() && ((TWSR & 0xF8) == 0x18 || (TWSR & 0xF8) == 0x28);
        for (uint8_t i = 0; ok && i < n; ++i) {
            TWDR = bytes[i];
            TWCR = _BV(TWINT) | _BV(TWEN);
            ok = twiStatus(0x28);  // data sent, acknowledged
        }
    }
    TWCR = _BV(TWINT) | _BV(TWSTO) | _BV(TWEN);
    if (!ok)
        ++failures_;
    return ok;
}

void TarnwellLcdI2c::nibble(bool data, uint8_t value) {
    const uint8_t b = static_cast<uint8_t>(value << 4 | backlight_ | (data ? 0x01 : 0));
    const uint8_t pulse[2] = {static_cast<uint8_t>(b | 0x04), b};  // E high, then low
    send(pulse, 2);
}

TarnwellLcdField::TarnwellLcdField(TarnwellPanel& panel, TarnwellLcd& lcd, uint8_t variable,
                                   uint8_t row, uint8_t col, uint8_t width, uint8_t decimals)
    : TarnwellDevice(panel, variable),
      lcd_(lcd),
      row_(row),
      col_(col),
      width_(width > 20 ? 20 : width),
      decimals_(decimals) {}

void TarnwellLcdField::value(float v) {
    char text[21];
    tarnwell::formatText(v, width_, decimals_, text);
    lcd_.print(row_, col_, text);
}
