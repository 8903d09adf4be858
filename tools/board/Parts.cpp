#include "tools/board/Parts.h"

#include <simavr/avr_twi.h>
#include <simavr/sim_avr.h>
#include <simavr/sim_irq.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace board {

char seven_segment_char(uint8_t abcdefg) {
    static const uint8_t kDigits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    abcdefg &= 0x7F;
    for (int d = 0; d < 10; ++d)
        if (kDigits[d] == abcdefg)
            return static_cast<char>('0' + d);
    return abcdefg == 0x40 ? '-' : abcdefg == 0 ? ' ' : '?';
}

// MAX7219: DIN taken on CLK's rising edge into a 16-bit shift register per chip, each passing
// its oldest bit on to the next chip; LOAD's rising edge latches every chip's last 16 bits.
Max7219Chain::Max7219Chain(int din, int clk, int load, int chips)
    : din_(din), clk_(clk), load_(load), chips_(static_cast<size_t>(chips)) {}

void Max7219Chain::pin(int pin, bool level, uint64_t) {
    std::lock_guard<std::mutex> g(mutex_);
    if (pin == din_) {
        din_level_ = level;
    } else if (pin == clk_) {
        if (level && !clk_level_)
            bits_.push_back(din_level_);
        clk_level_ = level;
    } else if (pin == load_) {
        if (level && !load_level_) {
            ++latches_;
            // The last 16 bits are chip 0's (nearest to DIN), the 16 before them chip 1's, ...
            const size_t n = bits_.size();
            for (size_t c = 0; c < chips_.size() && (c + 1) * 16 <= n; ++c) {
                uint16_t frame = 0;
                for (size_t i = n - (c + 1) * 16; i < n - c * 16; ++i)
                    frame = static_cast<uint16_t>(frame << 1 | (bits_[i] ? 1 : 0));
                Chip& chip = chips_[c];
                const uint8_t reg = (frame >> 8) & 0x0F, data = frame & 0xFF;
                if (reg >= 1 && reg <= 8)
                    chip.digit[reg - 1] = data;
                else if (reg == 0x09)
                    chip.decode = data;
                else if (reg == 0x0A)
                    chip.intensity = data & 0x0F;
                else if (reg == 0x0B)
                    chip.scan = data & 0x07;
                else if (reg == 0x0C)
                    chip.on = (data & 1) != 0;
                else if (reg == 0x0F)
                    chip.test = (data & 1) != 0;
            }
            bits_.clear();
        }
        load_level_ = level;
    }
}

std::string Max7219Chain::text(int chip) const {
    std::lock_guard<std::mutex> g(mutex_);
    const Chip& c = chips_.at(static_cast<size_t>(chip));
    std::string s;
    for (int r = 7; r >= 0; --r) {
        if (r > c.scan) {
            s += ' ';  // not scanned: dark
            continue;
        }
        const uint8_t d = c.digit[r];
        // Bit 7 the point, bit 6 segment a ... bit 0 segment g.
        uint8_t abcdefg = 0;
        for (int k = 0; k < 7; ++k)
            if (d & (1u << (6 - k)))
                abcdefg = static_cast<uint8_t>(abcdefg | 1u << k);
        s += c.decode & (1u << r) ? '?' : seven_segment_char(abcdefg);
        if (d & 0x80)
            s += '.';
    }
    return s;
}

int Max7219Chain::intensity(int chip) const {
    std::lock_guard<std::mutex> g(mutex_);
    return chips_.at(static_cast<size_t>(chip)).intensity;
}

bool Max7219Chain::shown(int chip) const {
    std::lock_guard<std::mutex> g(mutex_);
    const Chip& c = chips_.at(static_cast<size_t>(chip));
    return c.on && !c.test;
}

uint64_t Max7219Chain::latches() const {
    std::lock_guard<std::mutex> g(mutex_);
    return latches_;
}

// TM1637: a start is DIO falling while CLK is high, a stop DIO rising while CLK is high; bits
// LSB first, taken on CLK's rising edge, each byte followed by a ninth clock for the ack.
Tm1637::Tm1637(int clk, int dio, int digits)
    : clk_(clk), dio_(dio), digits_(static_cast<size_t>(digits), 0) {}

void Tm1637::pin(int pin, bool level, uint64_t) {
    std::lock_guard<std::mutex> g(mutex_);
    if (pin == dio_) {
        if (clk_level_ && dio_level_ && !level) {  // start
            bit_ = 0;
            byte_ = 0;
            index_ = 0;
        } else if (clk_level_ && !dio_level_ && level) {  // stop
            bit_ = -1;
        }
        dio_level_ = level;
    } else if (pin == clk_) {
        if (level && !clk_level_ && bit_ >= 0) {
            if (bit_ < 8)
                byte_ = static_cast<uint8_t>(byte_ | (dio_level_ ? 1u : 0u) << bit_);
            if (++bit_ == 9) {  // the ack clock
                byte_done(byte_);
                bit_ = 0;
                byte_ = 0;
            }
        }
        clk_level_ = level;
    }
}

void Tm1637::byte_done(uint8_t b) {
    if (index_++ == 0) {
        if ((b & 0xC0) == 0xC0)
            address_ = b & 0x07;
        else if ((b & 0xC0) == 0x80) {
            on_ = (b & 0x08) != 0;
            brightness_ = b & 0x07;
        }
        return;
    }
    if (address_ < static_cast<int>(digits_.size()))
        digits_[static_cast<size_t>(address_)] = b;
    ++address_;
}

std::string Tm1637::text() const {
    std::lock_guard<std::mutex> g(mutex_);
    std::string s;
    for (uint8_t d : digits_) {
        s += seven_segment_char(d);
        if (d & 0x80)
            s += '.';
    }
    return s;
}

bool Tm1637::on() const {
    std::lock_guard<std::mutex> g(mutex_);
    return on_;
}

int Tm1637::brightness() const {
    std::lock_guard<std::mutex> g(mutex_);
    return brightness_;
}

Hd44780::Hd44780() {
    std::memset(ddram_, ' ', sizeof ddram_);
}

// Until a function set with 4-bit data, every pulse of E is a whole (8-bit) instruction whose
// low nibble is unconnected.
void Hd44780::nibble(bool rs, uint8_t value) {
    value &= 0x0F;
    if (eight_bit_) {
        execute(rs, static_cast<uint8_t>(value << 4));
        return;
    }
    if (!have_high_) {
        high_ = value;
        have_high_ = true;
        return;
    }
    have_high_ = false;
    execute(rs, static_cast<uint8_t>(high_ << 4 | value));
}

void Hd44780::execute(bool rs, uint8_t b) {
    if (rs) {
        ddram_[address_ & 0x7F] = static_cast<char>(b);
        address_ = static_cast<uint8_t>((address_ + 1) & 0x7F);
    } else if (b & 0x80) {
        address_ = b & 0x7F;
    } else if (b & 0x20) {
        const bool was = eight_bit_;
        eight_bit_ = (b & 0x10) != 0;
        if (was && !eight_bit_)
            have_high_ = false;
    } else if (b == 0x01) {
        std::memset(ddram_, ' ', sizeof ddram_);
        address_ = 0;
    } else if ((b & 0xFE) == 0x02) {
        address_ = 0;
    }
}

std::string Hd44780::line(int row, int cols) const {
    const int base = row == 0 ? 0x00 : row == 1 ? 0x40 : row == 2 ? cols : 0x40 + cols;
    return std::string(ddram_ + base, ddram_ + base + cols);
}

LcdParallel::LcdParallel(int rs, int e, int d4, int d5, int d6, int d7, int cols, int rows)
    : rs_(rs), e_(e), d_{d4, d5, d6, d7}, cols_(cols), rows_(rows) {}

void LcdParallel::pin(int pin, bool level, uint64_t) {
    std::lock_guard<std::mutex> g(mutex_);
    if (pin == rs_)
        rs_level_ = level;
    for (int i = 0; i < 4; ++i)
        if (pin == d_[i])
            d_level_[i] = level;
    if (pin == e_) {
        if (e_level_ && !level) {  // taken on E's falling edge
            uint8_t v = 0;
            for (int i = 0; i < 4; ++i)
                v = static_cast<uint8_t>(v | (d_level_[i] ? 1u : 0u) << i);
            lcd_.nibble(rs_level_, v);
        }
        e_level_ = level;
    }
}

std::string LcdParallel::line(int row) const {
    std::lock_guard<std::mutex> g(mutex_);
    return row < rows_ ? lcd_.line(row, cols_) : std::string();
}

LcdI2c::LcdI2c(int address, int cols, int rows) : address_(address), cols_(cols), rows_(rows) {}

void LcdI2c::attach(avr_t* avr, Board&) {
    avr_ = avr;
    avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_TWI_GETIRQ(0), TWI_IRQ_OUTPUT), on_twi,
                            this);
}

// The PCF8574 acknowledges its address and every byte written to it, and puts each byte on its
// pins: P0 RS, P1 RW, P2 E, P3 backlight, P4-P7 D4-D7.
void LcdI2c::on_twi(::avr_irq_t*, uint32_t value, void* self) {
    auto* p = static_cast<LcdI2c*>(self);
    avr_twi_msg_irq_t v;
    v.u.v = value;
    bool ack = false;
    {
        std::lock_guard<std::mutex> g(p->mutex_);
        if (v.u.twi.msg & TWI_COND_STOP)
            p->selected_ = false;
        if (v.u.twi.msg & TWI_COND_START) {
            p->selected_ = (v.u.twi.addr >> 1) == p->address_ && !(v.u.twi.addr & 1);
            ack = p->selected_;
        }
        if (p->selected_ && (v.u.twi.msg & TWI_COND_WRITE)) {
            const uint8_t b = v.u.twi.data;
            if ((p->last_ & 0x04) && !(b & 0x04))  // E falls
                p->lcd_.nibble((b & 0x01) != 0, static_cast<uint8_t>(b >> 4));
            p->last_ = b;
            ++p->bytes_;
            ack = true;
        }
    }
    if (ack)
        avr_raise_irq(avr_io_getirq(p->avr_, AVR_IOCTL_TWI_GETIRQ(0), TWI_IRQ_INPUT),
                      avr_twi_irq_msg(TWI_COND_ACK, static_cast<uint8_t>(p->address_ << 1), 1));
}

std::string LcdI2c::line(int row) const {
    std::lock_guard<std::mutex> g(mutex_);
    return row < rows_ ? lcd_.line(row, cols_) : std::string();
}

uint64_t LcdI2c::bytes() const {
    std::lock_guard<std::mutex> g(mutex_);
    return bytes_;
}

// 74HC595: SER shifted in on SRCLK's rising edge (QA first, QH on to the next chip), all
// outputs latched on RCLK's rising edge.
Hc595Chain::Hc595Chain(int ser, int srclk, int rclk, int chips)
    : ser_(ser),
      srclk_(srclk),
      rclk_(rclk),
      shift_(static_cast<size_t>(chips) * 8, false),
      out_(static_cast<size_t>(chips) * 8, false) {}

void Hc595Chain::pin(int pin, bool level, uint64_t) {
    std::lock_guard<std::mutex> g(mutex_);
    if (pin == ser_) {
        ser_level_ = level;
    } else if (pin == srclk_) {
        if (level && !srclk_level_) {
            for (size_t i = shift_.size() - 1; i > 0; --i)
                shift_[i] = shift_[i - 1];
            shift_[0] = ser_level_;
        }
        srclk_level_ = level;
    } else if (pin == rclk_) {
        if (level && !rclk_level_)
            out_ = shift_;
        rclk_level_ = level;
    }
}

bool Hc595Chain::output(int bit) const {
    std::lock_guard<std::mutex> g(mutex_);
    return out_.at(static_cast<size_t>(bit));
}

// 74HC165: SH/LD low loads the inputs; each rising CLK then moves them one place towards QH
// (chip 0's H first, then G ... A, then chip 1's H ...), the last chip's SER (GND) filling in.
Hc165Chain::Hc165Chain(int qh, int clk, int load, int chips)
    : qh_(qh), clk_(clk), load_(load), inputs_(static_cast<size_t>(chips) * 8, true) {}

void Hc165Chain::attach(avr_t*, Board& board) {
    board_ = &board;
    board.drive(qh_, true);
}

void Hc165Chain::pin(int pin, bool level, uint64_t) {
    bool drive = false, qh = false;
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (pin == load_ && !level) {
            stream_.clear();
            const size_t chips = inputs_.size() / 8;
            for (size_t c = 0; c < chips; ++c)
                for (int k = 7; k >= 0; --k)
                    stream_.push_back(inputs_[c * 8 + static_cast<size_t>(k)]);
            drive = true;
        } else if (pin == clk_) {
            if (level && !clk_level_ && !stream_.empty()) {
                stream_.pop_front();
                stream_.push_back(false);
                drive = true;
            }
            clk_level_ = level;
        }
        qh = stream_.empty() ? true : stream_.front();
    }
    if (drive)
        board_->drive(qh_, qh);
}

void Hc165Chain::set_closed(int bit, bool closed) {
    std::lock_guard<std::mutex> g(mutex_);
    inputs_.at(static_cast<size_t>(bit)) = !closed;
}

namespace {

// Pin levels 1 to 4 (bit 0 = pin 1) of the X27.168's six partial steps, clockwise.
constexpr uint8_t kPhases[6] = {0x9, 0x1, 0x7, 0x6, 0xE, 0x8};

}  // namespace

Stepper::Stepper(int p1, int p2, int p3, int p4, int start, int travel)
    : pins_{p1, p2, p3, p4}, position_(start), lowest_(start), travel_(travel) {}

void Stepper::pin(int pin, bool level, uint64_t) {
    std::lock_guard<std::mutex> g(mutex_);
    int which = -1;
    for (int i = 0; i < 4; ++i)
        if (pins_[i] == pin)
            which = i;
    if (which < 0)
        return;
    level_[which] = level;
    uint8_t now = 0;
    for (int i = 0; i < 4; ++i)
        now = static_cast<uint8_t>(now | (level_[i] ? 1u : 0u) << i);
    const auto* found = std::find(std::begin(kPhases), std::end(kPhases), now);
    if (found == std::end(kPhases))
        return;  // between two steps (the pins change one at a time)
    const int phase = static_cast<int>(found - std::begin(kPhases));
    if (phase_ >= 0 && phase != phase_) {
        const int d = (phase - phase_ + 6) % 6;
        const int step = d == 1 ? 1 : d == 5 ? -1 : 0;  // anything else: a lost step
        const int next = position_ + step;
        if (next < 0 || next > travel_)
            ++against_;
        else
            position_ = next;
        lowest_ = std::min(lowest_, position_);
        ++steps_;
    }
    phase_ = phase;
}

int Stepper::position() const {
    std::lock_guard<std::mutex> g(mutex_);
    return position_;
}

int Stepper::lowest() const {
    std::lock_guard<std::mutex> g(mutex_);
    return lowest_;
}

int Stepper::against_stop() const {
    std::lock_guard<std::mutex> g(mutex_);
    return against_;
}

uint64_t Stepper::steps() const {
    std::lock_guard<std::mutex> g(mutex_);
    return steps_;
}

Servo::Servo(int pin) : pin_(pin) {}

void Servo::pin(int pin, bool level, uint64_t cycle) {
    if (pin != pin_)
        return;
    std::lock_guard<std::mutex> g(mutex_);
    if (level) {
        if (last_rise_ != 0)
            period_ms_ = static_cast<double>(cycle - last_rise_) / 16000.0;
        last_rise_ = rise_ = cycle;
    } else if (rise_ != 0) {
        pulse_us_ = static_cast<double>(cycle - rise_) / 16.0;
        ++pulses_;
    }
}

double Servo::pulse_us() const {
    std::lock_guard<std::mutex> g(mutex_);
    return pulse_us_;
}

double Servo::period_ms() const {
    std::lock_guard<std::mutex> g(mutex_);
    return period_ms_;
}

uint64_t Servo::pulses() const {
    std::lock_guard<std::mutex> g(mutex_);
    return pulses_;
}

std::vector<Board::Timed> turn(int a, int b, int detents, double per_second, int bounces,
                               double bounce_ms, double from) {
    // (A, B) levels round the cycle forwards from rest: 11 -> 01 -> 00 -> 10 -> 11.
    static const bool kA[4] = {true, false, false, true};
    static const bool kB[4] = {true, true, false, false};
    std::vector<Board::Timed> out;
    const int dir = detents > 0 ? 1 : -1;
    const double step_s = 1.0 / per_second / 4;
    int phase = 0;
    for (int k = 0; k < std::abs(detents) * 4; ++k) {
        const int next = (phase + dir + 4) % 4;
        const bool a_changes = kA[next] != kA[phase];
        const int pin = a_changes ? a : b;
        const bool level = a_changes ? kA[next] : kB[next];
        const double t = from + k * step_s;
        out.push_back({t, pin, level});
        for (int i = 1; i <= bounces; ++i) {
            // Back and forth again, ever shorter, all within bounce_ms.
            const double at = t + bounce_ms / 1000.0 * (i - 0.5) / bounces;
            out.push_back({at, pin, !level});
            out.push_back({at + bounce_ms / 1000.0 * 0.4 / bounces, pin, level});
        }
        phase = next;
    }
    return out;
}

std::vector<Board::Timed> press_at(int pin, double from, double hold_s) {
    return {{from, pin, false},
            {from + 0.0003, pin, true},
            {from + 0.0006, pin, false},
            {from + hold_s, pin, true}};
}

}  // namespace board
