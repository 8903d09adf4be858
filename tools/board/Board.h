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

class Board;

// Something wired to the board's pins (a display, a shift register, a motor): it hears every
// change of the pins the firmware drives, on the board's thread with the cycle it happened in,
// and may drive the pins it names in driven_pins() with Board::drive from there.
class Part {
public:
    virtual ~Part() = default;
    virtual void attach(avr_t* avr, Board& board) {
        (void)avr;
        (void)board;
    }
    virtual std::vector<int> driven_pins() const { return {}; }
    // The pins it watches: their changes go to the part only, not to Board::changes().
    virtual std::vector<int> pins() const { return {}; }
    virtual void pin(int pin, bool level, uint64_t cycle) {
        (void)pin;
        (void)level;
        (void)cycle;
    }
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

    // Parts are added before start(); the board keeps them.
    void add_part(std::shared_ptr<Part> part);
    // Board thread only (from a Part): an input pin's level, now.
    void drive(int pin, bool high);
    uint64_t cycle() const;  // board thread only

    // Input changes on the board's own clock, each after_s simulated seconds from when the
    // board takes the list (its next look, within a tick): a contact's bounce, an encoder turned
    // at an exact rate. script_done() is true once all have happened.
    struct Timed {
        double after_s;
        int pin;
        bool level;
    };
    void schedule(std::vector<Timed> changes);
    bool script_done() const;
    // An analog input (ADC channel 0 = A0) at a voltage in millivolts (0 to 5000).
    void set_analog(int channel, int millivolts);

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
    static uint64_t run_script(avr_t* avr, uint64_t when, void* self);
    static constexpr int kPortCount = 12;  // ports A to L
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
    External externals_[kPortCount];  // by port letter from 'A': pins we drive (board thread only)
    std::vector<std::shared_ptr<Part>> parts_;
    std::vector<bool> part_pins_ = std::vector<bool>(70, false);
    struct Scripted {
        uint64_t cycle;
        int pin;
        bool level;
    };
    std::deque<Scripted> script_;     // board thread only
    avr_uart_t* uart0_ = nullptr;     // the link's UART (board thread only)
    uint64_t uart0_byte_cycles_ = 0;  // what we last set its byte time to

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> cycle_{0};
    std::atomic<uint64_t> slips_{0};

    mutable std::mutex mutex_;  // guards everything below: shared with the callers' threads
    mutable std::condition_variable changed_;
    std::vector<std::pair<int, bool>> input_commands_;
    std::vector<std::function<void()>> tasks_;  // run on the board thread at its next look
    size_t script_left_ = 0;
    std::vector<bool> inputs_;  // by Arduino pin: driven by us (not watched as output)
    std::vector<int> levels_;   // by Arduino pin: -1 unknown
    std::vector<Change> changes_;
    std::vector<Byte> traffic_;
    std::deque<Pending> to_board_, to_port_;
    Hold hold_;
    std::string log_;
};

}  // namespace board
