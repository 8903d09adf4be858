#pragma once
// What a panel wires to the emulated board, watched at its pins: MAX7219 and TM1637 7-segment
// displays, HD44780 LCDs (parallel or behind a PCF8574 on I2C), 74HC595 and 74HC165 chains,
// an X27.168 gauge stepper and a servo. Each decodes what the firmware sends the way the chip
// does, independently of the firmware's own tables. Tests read them from any thread.

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "tools/board/Board.h"

namespace board {

// The character a 7-segment pattern shows (segments a to g in bits 0 to 6): digits, '-', ' ',
// '?' for anything else.
char seven_segment_char(uint8_t abcdefg);

class Max7219Chain : public Part {
public:
    Max7219Chain(int din, int clk, int load, int chips);
    std::vector<int> pins() const override { return {din_, clk_, load_}; }
    void pin(int pin, bool level, uint64_t cycle) override;
    // Chip c's eight digits from the left (DIG7 to DIG0), a '.' after a digit with its point.
    std::string text(int chip) const;
    int intensity(int chip) const;
    bool shown(int chip) const;  // out of shutdown, not in display test
    uint64_t latches() const;

private:
    struct Chip {
        uint8_t digit[8] = {};  // by register 1 to 8 (DIG0 to DIG7)
        uint8_t decode = 0, intensity = 0, scan = 0;
        bool on = false, test = false;
    };
    mutable std::mutex mutex_;
    int din_, clk_, load_;
    bool din_level_ = false, clk_level_ = false, load_level_ = true;
    std::vector<bool> bits_;
    std::vector<Chip> chips_;
    uint64_t latches_ = 0;
};

class Tm1637 : public Part {
public:
    Tm1637(int clk, int dio, int digits);
    std::vector<int> pins() const override { return {clk_, dio_}; }
    void pin(int pin, bool level, uint64_t cycle) override;
    std::string text() const;  // the digits from the left, '.' after one with its point
    bool on() const;
    int brightness() const;

private:
    void byte_done(uint8_t b);
    mutable std::mutex mutex_;
    int clk_, dio_;
    bool clk_level_ = true, dio_level_ = true;
    int bit_ = -1;  // bits of the byte so far, -1 outside a transfer
    uint8_t byte_ = 0;
    int index_ = 0;  // bytes in this transfer
    int address_ = 0;
    std::vector<uint8_t> digits_;
    bool on_ = false;
    int brightness_ = 0;
};

// The controller inside a character LCD, in 4-bit mode after the usual start sequence.
class Hd44780 {
public:
    Hd44780();
    void nibble(bool rs, uint8_t value);
    std::string line(int row, int cols) const;

private:
    void execute(bool rs, uint8_t b);
    bool eight_bit_ = true;
    bool have_high_ = false;
    uint8_t high_ = 0;
    uint8_t address_ = 0;
    char ddram_[128];
};

class LcdParallel : public Part {
public:
    LcdParallel(int rs, int e, int d4, int d5, int d6, int d7, int cols, int rows);
    std::vector<int> pins() const override { return {rs_, e_, d_[0], d_[1], d_[2], d_[3]}; }
    void pin(int pin, bool level, uint64_t cycle) override;
    std::string line(int row) const;

private:
    mutable std::mutex mutex_;
    int rs_, e_, d_[4];
    bool rs_level_ = false, e_level_ = false, d_level_[4] = {};
    int cols_, rows_;
    Hd44780 lcd_;
};

class LcdI2c : public Part {
public:
    LcdI2c(int address, int cols, int rows);
    void attach(avr_t* avr, Board& board) override;
    std::string line(int row) const;
    uint64_t bytes() const;

private:
    static void on_twi(::avr_irq_t* irq, uint32_t value, void* self);
    mutable std::mutex mutex_;
    int address_, cols_, rows_;
    avr_t* avr_ = nullptr;
    bool selected_ = false;
    uint8_t last_ = 0;
    uint64_t bytes_ = 0;
    Hd44780 lcd_;
};

class Hc595Chain : public Part {
public:
    Hc595Chain(int ser, int srclk, int rclk, int chips);
    std::vector<int> pins() const override { return {ser_, srclk_, rclk_}; }
    void pin(int pin, bool level, uint64_t cycle) override;
    bool output(int bit) const;  // chip * 8 + (QA = 0 ... QH = 7)

private:
    mutable std::mutex mutex_;
    int ser_, srclk_, rclk_;
    bool ser_level_ = false, srclk_level_ = false, rclk_level_ = false;
    std::vector<bool> shift_, out_;
};

class Hc165Chain : public Part {
public:
    Hc165Chain(int qh, int clk, int load, int chips);
    std::vector<int> pins() const override { return {clk_, load_}; }
    void attach(avr_t* avr, Board& board) override;
    std::vector<int> driven_pins() const override { return {qh_}; }
    void pin(int pin, bool level, uint64_t cycle) override;
    // Input chip * 8 + (A = 0 ... H = 7) closed to GND (low) or open (pulled high).
    void set_closed(int bit, bool closed);

private:
    mutable std::mutex mutex_;
    Board* board_ = nullptr;
    int qh_, clk_, load_;
    bool clk_level_ = false;
    std::vector<bool> inputs_;  // levels
    std::deque<bool> stream_;   // what QH gives next, first in front
};

// An X27.168 on four pins: its six partial steps, 1/3 degree each, between the stops at 0
// and `travel` steps. It stands wherever it was left at power-on (`start`).
class Stepper : public Part {
public:
    Stepper(int p1, int p2, int p3, int p4, int start, int travel = 945);
    std::vector<int> pins() const override { return {pins_[0], pins_[1], pins_[2], pins_[3]}; }
    void pin(int pin, bool level, uint64_t cycle) override;
    int position() const;
    int lowest() const;        // the lowest position since start
    int against_stop() const;  // steps driven into a stop, going nowhere
    uint64_t steps() const;

private:
    mutable std::mutex mutex_;
    int pins_[4];
    bool level_[4] = {};
    int phase_ = -1;
    int position_, lowest_, travel_;
    int against_ = 0;
    uint64_t steps_ = 0;
};

class Servo : public Part {
public:
    explicit Servo(int pin);
    std::vector<int> pins() const override { return {pin_}; }
    void pin(int pin, bool level, uint64_t cycle) override;
    double pulse_us() const;   // the last whole pulse, 0 before one
    double period_ms() const;  // between the last two pulses' starts
    uint64_t pulses() const;

private:
    mutable std::mutex mutex_;
    int pin_;
    uint64_t rise_ = 0, last_rise_ = 0;
    double pulse_us_ = 0, period_ms_ = 0;
    uint64_t pulses_ = 0;
};

// A rotary encoder turned by `detents` (negative: the other way) at `per_second` detents a
// second, on pins a and b (resting high, both contacts open): four quadrature steps a detent,
// A leading B when turned forwards, each step's contact bouncing `bounces` times within
// bounce_ms after it changes. The times start at `from` seconds; for Board::schedule.
std::vector<Board::Timed> turn(int a, int b, int detents, double per_second, int bounces = 0,
                               double bounce_ms = 0, double from = 0);
// A push button pressed for hold_s (its contact bouncing on the way down), from `from`.
std::vector<Board::Timed> press_at(int pin, double from, double hold_s = 0.08);

}  // namespace board
