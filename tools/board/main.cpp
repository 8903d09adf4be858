// tarnwell-board: runs a firmware image on an emulated Arduino board whose serial port is a
// virtual port that Tarnwell lists. Commands on standard input drive its pins:
//
//   tarnwell-board [--mcu atmega328p|atmega2560] [--name NAME] [--dir DIR] FIRMWARE.elf
//
//   low PIN | high PIN      drive an input (a switch closed to ground is low)
//   press PIN [MS]          low, then high again after MS (100)
//   pins                    the outputs' levels
//   quit
// Output pins print their changes; UART1's text (a Mega's log port) is printed as it comes.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "panel/PortList.h"
#include "tools/board/Board.h"

namespace {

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
        b.start();
        std::cout << o.mcu << " running " << o.firmware << "\nvirtual port " << b.port_path()
                  << "\n(press Comm Port in Tarnwell; type low PIN, high PIN, press PIN, pins, "
                     "quit)"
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
