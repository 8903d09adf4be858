#include "tools/board/Board.h"

#include <simavr/avr_adc.h>
#include <simavr/avr_ioport.h>
#include <simavr/avr_uart.h>
#include <simavr/sim_avr.h>
#include <simavr/sim_cycle_timers.h>
#include <simavr/sim_elf.h>
#include <simavr/sim_irq.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "tools/panel/VirtualPort.h"

namespace board {

namespace {

constexpr int kPins = 70;

struct PinEntry {
    int pin;
    char port;
    int bit;
};

// The Arduino pins of the Uno's and the Mega's variants (pins 0 and 1 are the link's UART).
constexpr PinEntry kUnoPins[] = {
    {2, 'D', 2},  {3, 'D', 3},  {4, 'D', 4},  {5, 'D', 5},  {6, 'D', 6},  {7, 'D', 7},
    {8, 'B', 0},  {9, 'B', 1},  {10, 'B', 2}, {11, 'B', 3}, {12, 'B', 4}, {13, 'B', 5},
    {14, 'C', 0}, {15, 'C', 1}, {16, 'C', 2}, {17, 'C', 3}, {18, 'C', 4}, {19, 'C', 5}};
constexpr PinEntry kMegaPins[] = {
    {2, 'E', 4},  {3, 'E', 5},  {4, 'G', 5},  {5, 'E', 3},  {6, 'H', 3},  {7, 'H', 4},
    {8, 'H', 5},  {9, 'H', 6},  {10, 'B', 4}, {11, 'B', 5}, {12, 'B', 6}, {13, 'B', 7},
    {14, 'J', 1}, {15, 'J', 0}, {16, 'H', 1}, {17, 'H', 0}, {18, 'D', 3}, {19, 'D', 2},
    {20, 'D', 1}, {21, 'D', 0}, {22, 'A', 0}, {23, 'A', 1}, {24, 'A', 2}, {25, 'A', 3},
    {26, 'A', 4}, {27, 'A', 5}, {28, 'A', 6}, {29, 'A', 7}, {30, 'C', 7}, {31, 'C', 6},
    {32, 'C', 5}, {33, 'C', 4}, {34, 'C', 3}, {35, 'C', 2}, {36, 'C', 1}, {37, 'C', 0},
    {38, 'D', 7}, {39, 'G', 2}, {40, 'G', 1}, {41, 'G', 0}, {42, 'L', 7}, {43, 'L', 6},
    {44, 'L', 5}, {45, 'L', 4}, {46, 'L', 3}, {47, 'L', 2}, {48, 'L', 1}, {49, 'L', 0},
    {50, 'B', 3}, {51, 'B', 2}, {52, 'B', 1}, {53, 'B', 0}, {54, 'F', 0}, {55, 'F', 1},
    {56, 'F', 2}, {57, 'F', 3}, {58, 'F', 4}, {59, 'F', 5}, {60, 'F', 6}, {61, 'F', 7},
    {62, 'K', 0}, {63, 'K', 1}, {64, 'K', 2}, {65, 'K', 3}, {66, 'K', 4}, {67, 'K', 5},
    {68, 'K', 6}, {69, 'K', 7}};

struct PinWatch {
    Board* board;
    int pin;
};

// The board never really sleeps here: the pacing loop keeps time.
void no_sleep(avr_t*, avr_cycle_count_t) {}

}  // namespace

bool Board::pin_of(const std::string& mcu, int pin, char& port, int& bit) {
    auto find = [&](const auto& table) {
        for (const PinEntry& e : table)
            if (e.pin == pin) {
                port = e.port;
                bit = e.bit;
                return true;
            }
        return false;
    };
    if (mcu == "atmega328p")
        return find(kUnoPins);
    if (mcu == "atmega2560")
        return find(kMegaPins);
    return false;
}

Board::Board(const Options& options)
    : options_(options), inputs_(kPins, false), levels_(kPins, -1) {
    elf_firmware_t image{};
    if (elf_read_firmware(options_.firmware.c_str(), &image) != 0)
        throw std::runtime_error("cannot read firmware " + options_.firmware);
    avr_ = avr_make_mcu_by_name(options_.mcu.c_str());
    if (!avr_)
        throw std::runtime_error("simavr knows no " + options_.mcu);
    avr_init(avr_);
    avr_load_firmware(avr_, &image);
    avr_->frequency = 16000000;
    avr_->vcc = avr_->avcc = avr_->aref = 5000;  // millivolts: analogRead's default reference
    avr_->sleep = no_sleep;

    // UART0 is the link: no console printing, no sleeping while the firmware polls it.
    uint32_t flags = 0;
    avr_ioctl(avr_, AVR_IOCTL_UART_GET_FLAGS('0'), &flags);
    flags &= ~(AVR_UART_FLAG_STDIO | AVR_UART_FLAG_POLL_SLEEP);
    avr_ioctl(avr_, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
    uart_in_ = avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
    avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT),
                            on_uart0, this);
    avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XON),
                            on_xon, this);
    avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XOFF),
                            on_xoff, this);
    for (avr_io_t* io = avr_->io_port; io; io = io->next)
        if (io->irq_ioctl_get == AVR_IOCTL_UART_GETIRQ('0'))
            uart0_ = reinterpret_cast<avr_uart_t*>(io);  // the module begins with its avr_io_t
    if (options_.mcu == "atmega2560") {
        uint32_t f1 = 0;
        avr_ioctl(avr_, AVR_IOCTL_UART_GET_FLAGS('1'), &f1);
        f1 &= ~(AVR_UART_FLAG_STDIO | AVR_UART_FLAG_POLL_SLEEP);
        avr_ioctl(avr_, AVR_IOCTL_UART_SET_FLAGS('1'), &f1);
        avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_UART_GETIRQ('1'), UART_IRQ_OUTPUT),
                                on_uart1, this);
    }
    // Every known pin is watched; the callback keeps the changes of the pins not driven by us.
    static std::vector<std::unique_ptr<PinWatch>> watches;  // live as long as the process
    for (int pin = 0; pin < kPins; ++pin) {
        char port;
        int bit;
        if (!pin_of(options_.mcu, pin, port, bit))
            continue;
        auto w = std::make_unique<PinWatch>(PinWatch{this, pin});
        avr_irq_register_notify(
            avr_io_getirq(avr_, AVR_IOCTL_IOPORT_GETIRQ(port), IOPORT_IRQ_PIN0 + bit),
            [](avr_irq_t*, uint32_t value, void* p) {
                auto* pw = static_cast<PinWatch*>(p);
                pw->board->pin_changed(pw->pin, value != 0);
            },
            w.get());
        watches.push_back(std::move(w));
    }
    port_ = std::make_unique<panelproto::VirtualPort>(options_.ports_dir, options_.name);
}

Board::~Board() {
    stop();
    port_.reset();
    if (avr_) {
        avr_terminate(avr_);
        free(avr_);
    }
}

const std::string& Board::port_path() const {
    return port_->path();
}

void Board::start() {
    stop_ = false;
    thread_ = std::thread([this] { run(); });
}

void Board::stop() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void Board::set_input(int pin, bool high) {
    std::lock_guard<std::mutex> g(mutex_);
    input_commands_.emplace_back(pin, high);
}

bool Board::output(int pin) const {
    std::lock_guard<std::mutex> g(mutex_);
    return pin >= 0 && pin < kPins && levels_[static_cast<size_t>(pin)] == 1;
}

std::vector<Board::Change> Board::changes() const {
    std::lock_guard<std::mutex> g(mutex_);
    return changes_;
}

bool Board::wait_output(int pin, bool level, int timeout_ms) const {
    std::unique_lock<std::mutex> g(mutex_);
    return changed_.wait_for(g, std::chrono::milliseconds(timeout_ms),
                             [&] { return levels_[static_cast<size_t>(pin)] == (level ? 1 : 0); });
}

std::vector<Board::Byte> Board::traffic() const {
    std::lock_guard<std::mutex> g(mutex_);
    return traffic_;
}

void Board::clear_traffic() {
    std::lock_guard<std::mutex> g(mutex_);
    traffic_.clear();
}

void Board::set_hold(Hold hold) {
    std::lock_guard<std::mutex> g(mutex_);
    hold_ = std::move(hold);
}

std::string Board::log() const {
    std::lock_guard<std::mutex> g(mutex_);
    return log_;
}

double Board::sim_seconds() const {
    return static_cast<double>(cycle_.load()) / 16e6;
}

void Board::pin_changed(int pin, bool level) {
    char port;
    int bit;
    if (pin_of(options_.mcu, pin, port, bit)) {
        // simavr drives a pulled-up input high again on every write to its port (an LED on the
        // same port as a switch). A pin we drive gets its level back one cycle later: an IRQ
        // cannot be raised again from inside its own notification.
        const External& e = externals_[static_cast<size_t>(port - 'A')];
        if (e.mask & (1u << bit)) {
            if (((e.value >> bit) & 1u) != (level ? 1u : 0u))
                avr_cycle_timer_register(avr_, 1, restore_inputs, this);
            return;
        }
    }
    for (const auto& part : parts_)
        part->pin(pin, level, avr_->cycle);
    std::lock_guard<std::mutex> g(mutex_);
    if (inputs_[static_cast<size_t>(pin)])
        return;
    int& l = levels_[static_cast<size_t>(pin)];
    if (part_pins_[static_cast<size_t>(pin)]) {  // a clock or data line: thousands a second
        l = level ? 1 : 0;
        return;
    }
    if (l == (level ? 1 : 0))
        return;
    l = level ? 1 : 0;
    changes_.push_back({pin, level, static_cast<double>(avr_->cycle) / 16e6, WallClock::now()});
    changed_.notify_all();
}

avr_cycle_count_t Board::restore_inputs(avr_t* avr, avr_cycle_count_t, void* self) {
    auto* b = static_cast<Board*>(self);
    for (int p = 0; p < kPortCount; ++p) {
        const External& e = b->externals_[p];
        for (int bit = 0; bit < 8; ++bit)
            if (e.mask & (1u << bit))
                avr_raise_irq(
                    avr_io_getirq(avr, AVR_IOCTL_IOPORT_GETIRQ('A' + p), IOPORT_IRQ_PIN0 + bit),
                    (e.value >> bit) & 1u);
    }
    return 0;
}

void Board::drive(int pin, bool high) {
    char port;
    int bit;
    if (!pin_of(options_.mcu, pin, port, bit))
        return;
    External& e = externals_[static_cast<size_t>(port - 'A')];
    e.mask = static_cast<uint8_t>(e.mask | 1u << bit);
    e.value = static_cast<uint8_t>(high ? e.value | 1u << bit : e.value & ~(1u << bit));
    avr_raise_irq(avr_io_getirq(avr_, AVR_IOCTL_IOPORT_GETIRQ(port), IOPORT_IRQ_PIN0 + bit),
                  high ? 1 : 0);
}

uint64_t Board::cycle() const {
    return avr_->cycle;
}

void Board::add_part(std::shared_ptr<Part> part) {
    part->attach(avr_, *this);
    for (int pin : part->pins())
        part_pins_.at(static_cast<size_t>(pin)) = true;
    for (int pin : part->driven_pins()) {
        std::lock_guard<std::mutex> g(mutex_);
        inputs_[static_cast<size_t>(pin)] = true;
    }
    parts_.push_back(std::move(part));
}

void Board::schedule(std::vector<Timed> changes) {
    std::lock_guard<std::mutex> g(mutex_);
    script_left_ += changes.size();
    tasks_.push_back([this, changes = std::move(changes)] {
        const uint64_t now = avr_->cycle;
        {
            std::lock_guard<std::mutex> g(mutex_);
            for (const Timed& t : changes)
                inputs_[static_cast<size_t>(t.pin)] = true;
        }
        for (const Timed& t : changes) {
            const uint64_t at = now + static_cast<uint64_t>(t.after_s * 16e6);
            script_.insert(
                std::upper_bound(script_.begin(), script_.end(), at,
                                 [](uint64_t c, const Scripted& s) { return c < s.cycle; }),
                Scripted{at, t.pin, t.level});
        }
        if (!script_.empty())
            avr_cycle_timer_register(avr_,
                                     script_.front().cycle > now ? script_.front().cycle - now : 1,
                                     run_script, this);
    });
}

bool Board::script_done() const {
    std::lock_guard<std::mutex> g(mutex_);
    return script_left_ == 0;
}

avr_cycle_count_t Board::run_script(avr_t* avr, avr_cycle_count_t when, void* self) {
    auto* b = static_cast<Board*>(self);
    size_t applied = 0;
    while (!b->script_.empty() && b->script_.front().cycle <= when) {
        b->drive(b->script_.front().pin, b->script_.front().level);
        b->script_.pop_front();
        ++applied;
    }
    {
        std::lock_guard<std::mutex> g(b->mutex_);
        b->script_left_ -= applied;
    }
    (void)avr;
    return b->script_.empty() ? 0 : b->script_.front().cycle;
}

void Board::set_analog(int channel, int millivolts) {
    std::lock_guard<std::mutex> g(mutex_);
    tasks_.push_back([this, channel, millivolts] {
        avr_raise_irq(avr_io_getirq(avr_, AVR_IOCTL_ADC_GETIRQ, ADC_IRQ_ADC0 + channel),
                      static_cast<uint32_t>(millivolts));
    });
}

void Board::from_board(uint8_t value) {
    std::lock_guard<std::mutex> g(mutex_);
    const auto now = WallClock::now();
    traffic_.push_back({true, value, static_cast<double>(avr_->cycle) / 16e6, now});
    const int hold = hold_ ? hold_(true, value) : 0;
    auto release = now + std::chrono::milliseconds(hold);
    if (!to_port_.empty() && to_port_.back().release > release)
        release = to_port_.back().release;  // bytes keep their order
    to_port_.push_back({value, release});
}

void Board::on_uart0(avr_irq_t*, uint32_t value, void* self) {
    static_cast<Board*>(self)->from_board(static_cast<uint8_t>(value));
}

void Board::on_uart1(avr_irq_t*, uint32_t value, void* self) {
    auto* b = static_cast<Board*>(self);
    std::lock_guard<std::mutex> g(b->mutex_);
    b->log_.push_back(static_cast<char>(value));
}

void Board::on_xon(avr_irq_t*, uint32_t, void* self) {
    static_cast<Board*>(self)->xoff_ = false;
}

void Board::on_xoff(avr_irq_t*, uint32_t, void* self) {
    static_cast<Board*>(self)->xoff_ = true;
}

// Between two ticks: drive the pins asked for, move bytes between the port and the UART.
void Board::pump() {
    std::vector<std::pair<int, bool>> commands;
    std::vector<std::function<void()>> tasks;
    std::vector<Pending> to_port;
    const auto now = WallClock::now();
    uint8_t buf[256];
    const ssize_t n = ::read(port_->fd(), buf, sizeof buf);
    {
        std::lock_guard<std::mutex> g(mutex_);
        commands.swap(input_commands_);
        tasks.swap(tasks_);
        for (auto [pin, high] : commands)
            inputs_[static_cast<size_t>(pin)] = true;
        for (ssize_t i = 0; i < n; ++i) {
            const int hold = hold_ ? hold_(false, buf[i]) : 0;
            auto release = now + std::chrono::milliseconds(hold);
            if (!to_board_.empty() && to_board_.back().release > release)
                release = to_board_.back().release;
            to_board_.push_back({buf[i], release});
        }
        while (!to_port_.empty() && to_port_.front().release <= now) {
            to_port.push_back(to_port_.front());
            to_port_.pop_front();
        }
    }
    for (auto [pin, high] : commands)
        drive(pin, high);
    for (auto& task : tasks)
        task();
    for (const Pending& p : to_port) {
        // A full terminal (nobody reading) loses the byte, as a serial line would.
        if (::write(port_->fd(), &p.value, 1) < 0 && errno != EAGAIN && errno != EIO) {
        }
    }
    // One byte at a time into the UART, only while its fifo has room; the UART hands them to
    // the firmware at its own byte rate.
    for (;;) {
        uint8_t value;
        {
            std::lock_guard<std::mutex> g(mutex_);
            if (xoff_ || to_board_.empty() || to_board_.front().release > now)
                break;
            value = to_board_.front().value;
            to_board_.pop_front();
            traffic_.push_back({false, value, static_cast<double>(avr_->cycle) / 16e6, now});
        }
        avr_raise_irq(uart_in_, value);
    }
}

// simavr times a byte as start, data, a parity bit and stop bits even when parity is off: 11
// bits, 93.5 us at 115200. The link is 8N1 at 115200 (every sketch's Serial.begin), so each time
// the sketch sets its UART up, the byte time becomes the wire's ten bits.
void Board::keep_link_byte_time() {
    if (!uart0_ || uart0_->cycles_per_byte == uart0_byte_cycles_)
        return;
    uart0_->cycles_per_byte = kLinkByteCycles;
    uart0_byte_cycles_ = kLinkByteCycles;
}

void Board::run() {
    const uint64_t tick = static_cast<uint64_t>(options_.tick_us) * 16;
    const auto start_wall = WallClock::now();
    uint64_t base_cycle = avr_->cycle;
    auto base_wall = start_wall;
    while (!stop_) {
        const uint64_t until = avr_->cycle + tick;
        while (avr_->cycle < until) {
            const int state = avr_run(avr_);
            if (state == cpu_Done || state == cpu_Crashed) {
                stop_ = true;
                break;
            }
        }
        cycle_ = avr_->cycle;
        keep_link_byte_time();
        pump();
        if (!options_.paced)
            continue;
        const auto sim = std::chrono::nanoseconds((avr_->cycle - base_cycle) * 1000 / 16);
        const auto ahead = base_wall + sim - WallClock::now();
        if (ahead > std::chrono::microseconds(50)) {
            std::this_thread::sleep_for(ahead);
        } else if (ahead < -std::chrono::milliseconds(2)) {
            // Woke late: count it and go on from here rather than race to catch up.
            ++slips_;
            base_cycle = avr_->cycle;
            base_wall = WallClock::now();
        }
    }
}

}  // namespace board
