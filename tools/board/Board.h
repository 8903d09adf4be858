#pragma once
// An emulated Arduino board (simavr) running a real firmware image. Its UART0 is a
// pseudo-terminal published as a virtual port, so Tarnwell opens it like a panel on USB; bytes
// pass at 115200 baud's true byte rate (ten bits, 86.8 us: 1389 cycles at 16 MHz), and the
// simulated clock is paced to the wall clock. Input pins are driven like switches, output pins
// are watched like LEDs, UART1 (on a Mega) is captured as a text log.
//
// One thread runs the board; every public call may come from any other thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct avr_t;
struct avr_irq_t;
struct avr_uart_t;

namespace panelproto {
class VirtualPort;
}

namespace board {

using WallClock = std::chrono::steady_clock;

// One byte of the link on the wire: ten bits (8N1) at 115200 baud, in cycles of the 16 MHz board.
constexpr uint64_t kLinkByteCycles = (16000000ull * 10 + 115200 / 2) / 115200;  // 1389, 86.8 us

struct Options {
    std::string mcu = "atmega328p";  // or "atmega2560"
    std::string firmware;            // an ELF image
    std::string ports_dir;           // where the virtual port is published
    std::string name = "board";
    bool paced = true;  // false: as fast as the host runs it (for pure computations)
    int tick_us = 100;  // simulated time between two looks at the port, the pins and the clock
};

class Board {
public:
    explicit Board(const Options& options);  // loads and publishes; throws std::runtime_error
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    void start();
    void stop();
    const std::string& port_path() const;

    // Arduino pin numbers (D2 is 2). A switch closed to ground is low.
    void set_input(int pin, bool high);
    bool output(int pin) const;

    struct Change {
        int pin;
        bool level;
        double sim_s;
        WallClock::time_point wall;
    };
    std::vector<Change> changes() const;
    // Waits until the output pin is at level; false after timeout_ms.
    bool wait_output(int pin, bool level, int timeout_ms) const;

    struct Byte {
        bool from_board;
        uint8_t value;
        double sim_s;  // when it left the UART (from the board) or entered it (to the board)
        WallClock::time_point wall;
    };
    std::vector<Byte> traffic() const;
    void clear_traffic();

    // Fault injection: called for every byte; returns how many ms to hold it back before it
    // goes on (later bytes queue behind it), as a slow USB link would.
    using Hold = std::function<int(bool from_board, uint8_t value)>;
    void set_hold(Hold hold);

    std::string log() const;  // what the firmware wrote on UART1
    double sim_seconds() const;
    // Times the simulated clock fell behind the wall clock by more than 2 ms (a late wake-up).
    uint64_t slips() const { return slips_; }

    // Pin table of the boards: port letter and bit of an Arduino pin, or false when unknown.
    static bool pin_of(const std::string& mcu, int pin, char& port, int& bit);

private:
    struct Pending {
        uint8_t value;
        WallClock::time_point release;
    };
    void run();
    void pump();
    void keep_link_byte_time();
    void from_board(uint8_t value);
    void pin_changed(int pin, bool level);
    static uint64_t restore_inputs(avr_t* avr, uint64_t when, void* self);
    static void on_uart0(::avr_irq_t*, uint32_t value, void* self);
    static void on_uart1(::avr_irq_t*, uint32_t value, void* self);
    static void on_xon(::avr_irq_t*, uint32_t value, void* self);
    static void on_xoff(::avr_irq_t*, uint32_t value, void* self);

    Options options_;
    avr_t* avr_ = nullptr;
    std::unique_ptr<panelproto::VirtualPort> port_;
    ::avr_irq_t* uart_in_ = nullptr;
    bool xoff_ = false;  // the UART's input fifo is full (board thread only)
    struct External {
        uint8_t mask = 0, value = 0;
    };
    External externals_[12];       // by port letter from 'A': the pins we drive (board thread only)
    avr_uart_t* uart0_ = nullptr;  // the link's UART (board thread only)
    uint64_t uart0_byte_cycles_ = 0;  // what we last set its byte time to

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> cycle_{0};
    std::atomic<uint64_t> slips_{0};

    mutable std::mutex mutex_;  // guards everything below: shared with the callers' threads
    mutable std::condition_variable changed_;
    std::vector<std::pair<int, bool>> input_commands_;
    std::vector<bool> inputs_;  // by Arduino pin: driven by us (not watched as output)
    std::vector<int> levels_;   // by Arduino pin: -1 unknown
    std::vector<Change> changes_;
    std::vector<Byte> traffic_;
    std::deque<Pending> to_board_, to_port_;
    Hold hold_;
    std::string log_;
};

}  // namespace board
