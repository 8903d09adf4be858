// tarnwell-board: runs a firmware image on an emulated Arduino board whose serial port is a
// virtual port that Tarnwell lists. Commands on standard input drive its pins:
//
//   tarnwell-board [--mcu atmega328p|atmega2560] [--name NAME] [--dir DIR] FIRMWARE.elf
//
//   low PIN | high PIN      drive an input (a switch closed to ground is low)
//   press PIN [MS]          low, then high again after MS (100)
//   turn A B DETENTS [RATE] an encoder on pins A and B, RATE detents a second (10)
//   analog CH MV            analog input CH (0 = A0) at MV millivolts
//   close BIT | open BIT    an input of the 74HC165 chain (the switch bank)
//   pins                    the outputs' levels
//   quit
// Output pins print their changes; UART1's text (a Mega's log port) is printed as it comes.
// The examples with displays, gauges or shift registers get those wired as their first comment
// says (by the image's name: RadioStack, AutopilotPanel, GaugePanel, SwitchBank), and what
// they show is printed when it changes.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "panel/PortList.h"
#include "tools/board/Board.h"
#include "tools/board/Parts.h"

namespace {

// The chips an example has wired, and a line of what they show.
struct Wired {
    std::vector<std::shared_ptr<board::Part>> parts;
    std::shared_ptr<board::Hc165Chain> switches;
    std::function<std::string()> show;
};

Wired wire(const std::string& firmware) {
    Wired w;
    const std::string name = std::filesystem::path(firmware).stem().string();
    if (name == "RadioStack") {
        auto d = std::make_shared<board::Max7219Chain>(8, 9, 10, 2);
        w.parts = {d};
        w.show = [d] { return "displays [" + d->text(0) + "] [" + d->text(1) + "]"; };
    } else if (name == "AutopilotPanel") {
        auto lcd = std::make_shared<board::LcdI2c>(0x27, 16, 2);
        auto lights = std::make_shared<board::Hc595Chain>(14, 15, 16, 1);
        w.parts = {lcd, lights};
        w.show = [lcd, lights] {
            std::string l;
            const char* names[] = {"AP", "HDG", "NAV", "ALT", "VS"};
            for (int i = 0; i < 5; ++i)
                l += lights->output(i) ? std::string(" ") + names[i] : std::string();
            return "lcd [" + lcd->line(0) + "] [" + lcd->line(1) + "] lights" + l;
        };
    } else if (name == "GaugePanel") {
        auto needle = std::make_shared<board::Stepper>(4, 5, 6, 7, 0);
        auto servo = std::make_shared<board::Servo>(9);
        auto digits = std::make_shared<board::Tm1637>(11, 12, 4);
        w.parts = {needle, servo, digits};
        w.show = [needle, servo, digits] {
            // Rounded (the pulse to 25 us), so that the line changes when the reading does.
            char line[128];
            std::snprintf(line, sizeof line, "airspeed needle %d kt, rpm servo %d us, digits [%s]",
                          static_cast<int>(needle->position() * 200.0 / 945 + 0.5),
                          static_cast<int>(servo->pulse_us() / 25 + 0.5) * 25,
                          digits->text().c_str());
            return std::string(line);
        };
    } else if (name == "SwitchBank") {
        w.switches = std::make_shared<board::Hc165Chain>(8, 9, 10, 2);
        w.parts = {w.switches};
    }
    return w;
}

int usage() {
    std::cerr << "usage: tarnwell-board [--mcu atmega328p|atmega2560] [--name NAME] [--dir DIR] "
                 "FIRMWARE.elf\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    board::Options o;
    o.ports_dir = virtual_ports_dir();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--mcu" || a == "--name" || a == "--dir") && i + 1 < argc) {
            (a == "--mcu" ? o.mcu : a == "--name" ? o.name : o.ports_dir) = argv[++i];
        } else if (!a.empty() && a[0] != '-' && o.firmware.empty()) {
            o.firmware = a;
        } else {
            return usage();
        }
    }
    if (o.firmware.empty())
        return usage();
    try {
        board::Board b(o);
        Wired wired = wire(o.firmware);
        for (auto& part : wired.parts)
            b.add_part(part);
        b.start();
        std::string shown;
        std::cout << o.mcu << " running " << o.firmware << "\nvirtual port " << b.port_path()
                  << "\n(press Comm Port in Tarnwell; type low PIN, high PIN, press PIN, turn A B "
                     "DETENTS [RATE], analog CH MV, close BIT, open BIT, pins, quit)"
                  << std::endl;
        size_t shown_changes = 0, shown_log = 0;
        std::string line;
        for (;;) {
            pollfd p{0, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                if (!std::getline(std::cin, line))
                    break;
                std::istringstream in(line);
                std::string cmd;
                int pin = -1, ms = 100;
                in >> cmd >> pin >> ms;
                if (cmd == "quit")
                    break;
                if (cmd == "low" || cmd == "high") {
                    b.set_input(pin, cmd == "high");
                } else if (cmd == "press") {
                    b.set_input(pin, false);
                    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                    b.set_input(pin, true);
                } else if (cmd == "turn") {
                    std::istringstream t(line);
                    std::string word;
                    int a = -1, bpin = -1, detents = 0;
                    double rate = 10;
                    t >> word >> a >> bpin >> detents >> rate;
                    b.schedule(board::turn(a, bpin, detents, rate > 0 ? rate : 10));
                } else if (cmd == "analog") {
                    b.set_analog(pin, ms);
                } else if ((cmd == "close" || cmd == "open") && wired.switches) {
                    wired.switches->set_closed(pin, cmd == "close");
                } else if (cmd == "pins") {
                    for (int k = 0; k < 70; ++k) {
                        char port;
                        int bit;
                        if (board::Board::pin_of(o.mcu, k, port, bit))
                            std::cout << "D" << k << "=" << b.output(k) << " ";
                    }
                    std::cout << "at " << b.sim_seconds() << " s" << std::endl;
                } else if (!cmd.empty()) {
                    std::cerr << "unknown command: " << cmd << std::endl;
                }
            }
            const auto changes = b.changes();
            for (; shown_changes < changes.size(); ++shown_changes) {
                const auto& c = changes[shown_changes];
                std::printf("D%d -> %d at %.3f s\n", c.pin, c.level ? 1 : 0, c.sim_s);
            }
            if (wired.show) {
                const std::string now = wired.show();
                if (now != shown) {
                    shown = now;
                    std::printf("%s at %.3f s\n", now.c_str(), b.sim_seconds());
                }
            }
            const std::string log = b.log();
            if (log.size() > shown_log) {
                std::cout << log.substr(shown_log) << std::flush;
                shown_log = log.size();
            }
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::cerr << "tarnwell-board: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
