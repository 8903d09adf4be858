#pragma once
// Displays that show polled variables: MAX7219 and TM1637 7-segment displays, HD44780
// character LCDs (4-bit parallel, or the PCF8574 I2C backpack).

#include <Arduino.h>

#include "TarnwellDevice.h"
#include "TarnwellFormat.h"

// Something with 7-segment digits at positions 0, 1, ... from the left.
class TarnwellSegmentDisplay : public TarnwellDevice {
public:
    explicit TarnwellSegmentDisplay(TarnwellPanel& panel) : TarnwellDevice(panel) {}
    // Segments in TM1637 order (bit 0 = a ... bit 6 = g, bit 7 = the point).
    virtual void setDigit(uint8_t position, uint8_t segments) = 0;
    void print(uint8_t position, const char* text);  // characters a 7-segment digit can show
};

// A chain of MAX7219s (DIN, CLK, LOAD/CS), 8 digits each. Digit positions run from the left of
// chip 0 (the one whose DIN comes from the board): chip c's leftmost digit (DIG7) is position
// c * 8. Brightness 0 to 15; blank() switches the digits off and on again.
class TarnwellMax7219 : public TarnwellSegmentDisplay {
public:
    static constexpr uint8_t kMaxChips = 4;
    TarnwellMax7219(TarnwellPanel& panel, uint8_t dinPin, uint8_t clkPin, uint8_t loadPin,
                    uint8_t chips = 1);
    void setDigit(uint8_t position, uint8_t segments) override;
    void brightness(uint8_t level);
    void blank(bool off);
    void begin() override;
    void refresh() override;

private:
    void sendAll(uint8_t reg, const uint8_t* data);  // one frame to each chip, then the latch
    void sendAll(uint8_t reg, uint8_t value);
    uint8_t din_, clk_, load_, chips_;
    uint8_t digits_[kMaxChips * 8] = {};  // MAX7219 order, by position
    uint8_t dirty_ = 0xFF;                // by digit register 1 to 8 (bit 0 = DIG0)
    uint8_t brightness_ = 8;
    bool blank_ = false, settings_ = true;
};

// A TM1637 module (CLK, DIO; 4 or 6 digits) with its own pull-ups on both lines.
class TarnwellTm1637 : public TarnwellSegmentDisplay {
public:
    TarnwellTm1637(TarnwellPanel& panel, uint8_t clkPin, uint8_t dioPin, uint8_t digits = 4);
    void setDigit(uint8_t position, uint8_t segments) override;
    void brightness(uint8_t level);  // 0 to 7
    void begin() override;
    void refresh() override;

private:
    void start();
    void stop();
    void writeByte(uint8_t b);
    void bitDelay() { delayMicroseconds(5); }
    uint8_t clk_, dio_, count_;
    uint8_t digits_[6] = {};
    uint8_t brightness_ = 7;
    bool dirty_ = true;
};

// A polled variable on a 7-segment display: `width` digits from `position`, with `decimals`
// places (a COM frequency: 6 digits, 3 decimals -> 122.800), rounded to `step` first if given
// (0.025 puts the hundredths a poll brings on the 25 kHz grid). Dashes when it does not fit;
// blank until the first value comes.
class TarnwellDigits : public TarnwellDevice {
public:
    TarnwellDigits(TarnwellPanel& panel, TarnwellSegmentDisplay& display, uint8_t variable,
                   uint8_t position, uint8_t width, uint8_t decimals = 0, float step = 0);
    void value(float v) override;

private:
    TarnwellSegmentDisplay& display_;
    uint8_t position_, width_, decimals_;
    float step_;
};

// An HD44780 character LCD (16x2, 20x4, ...): a text buffer that the panel writes out a few
// changed characters at a time, so that the inputs are read in between.
class TarnwellLcd : public TarnwellDevice {
public:
    static constexpr uint8_t kMaxCells = 80;
    TarnwellLcd(TarnwellPanel& panel, uint8_t cols, uint8_t rows);
    void print(uint8_t row, uint8_t col, const char* text);
    char at(uint8_t row, uint8_t col) const { return text_[row * cols_ + col]; }
    void begin() override;
    void refresh() override;
    uint8_t cols() const { return cols_; }
    uint8_t rows() const { return rows_; }

protected:
    virtual void setupBus() = 0;
    virtual void nibble(bool data, uint8_t value) = 0;  // D4-D7 with RS, one pulse of E
    void command(uint8_t c);
    void write(uint8_t c);

private:
    uint8_t cols_, rows_;
    char text_[kMaxCells];
    uint8_t dirty_[kMaxCells / 8];
    int16_t cursor_ = -1;  // where the LCD's address counter stands, -1 unknown
};

// 4-bit parallel: RS, E and D4-D7 on six pins (RW to GND).
class TarnwellLcdParallel : public TarnwellLcd {
public:
    TarnwellLcdParallel(TarnwellPanel& panel, uint8_t rs, uint8_t en, uint8_t d4, uint8_t d5,
                        uint8_t d6, uint8_t d7, uint8_t cols = 16, uint8_t rows = 2);

protected:
    void setupBus() override;
    void nibble(bool data, uint8_t value) override;

private:
    uint8_t rs_, en_, d_[4];
};

// The PCF8574 backpack on I2C (A4 SDA, A5 SCL on an Uno; 20, 21 on a Mega), at address 0x27
// (0x3F on some): P0 RS, P1 RW, P2 E, P3 backlight, P4-P7 D4-D7.
class TarnwellLcdI2c : public TarnwellLcd {
public:
    TarnwellLcdI2c(TarnwellPanel& panel, uint8_t address = 0x27, uint8_t cols = 16,
                   uint8_t rows = 2);
    void backlight(bool on) { backlight_ = on ? 0x08 : 0; }
    uint16_t failures() const { return failures_; }  // transfers the backpack did not take

protected:
    void setupBus() override;
    void nibble(bool data, uint8_t value) override;

private:
    bool send(const uint8_t* bytes, uint8_t n);
    uint8_t address_;
    uint8_t backlight_ = 0x08;
    uint16_t failures_ = 0;
};

// A polled variable in a fixed field of an LCD: `width` characters at row, col, right-aligned,
// with `decimals` places; dashes when it does not fit.
class TarnwellLcdField : public TarnwellDevice {
public:
    TarnwellLcdField(TarnwellPanel& panel, TarnwellLcd& lcd, uint8_t variable, uint8_t row,
                     uint8_t col, uint8_t width, uint8_t decimals = 0);
    void value(float v) override;

private:
    TarnwellLcd& lcd_;
    uint8_t row_, col_, width_, decimals_;
};
