// The real firmware images on the emulated board (simavr). The board's serial port is a
// virtual port; the program on the other side is the real window with the embedded simulator,
// its lists loaded through the window's own loaders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <QTest>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "encoding/ValueWord.h"
#include "tools/board/Board.h"

namespace fs = std::filesystem;

namespace {

std::string image(const std::string& board, const std::string& sketch) {
    return std::string(FIRMWARE_DIR) + "/" + board + "/" + sketch + ".elf";
}

// The program's end of a virtual port, raw, as the serial layer opens it.
class HostEnd {
public:
    explicit HostEnd(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        ::tcgetattr(fd_, &t);
        ::cfmakeraw(&t);
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 20;  // 2 s at most for each read
        ::tcsetattr(fd_, TCSANOW, &t);
    }
    ~HostEnd() { ::close(fd_); }
    bool ok() const { return fd_ >= 0; }
    void send(const uint8_t* b, size_t n) {
        ASSERT_EQ(::write(fd_, b, n), static_cast<ssize_t>(n));
    }
    bool receive(uint8_t* out, size_t n) {
        size_t got = 0;
        while (got < n) {
            const ssize_t r = ::read(fd_, out + got, n - got);
            if (r <= 0)
                return false;
            got += static_cast<size_t>(r);
        }
        return true;
    }

private:
    int fd_ = -1;
};

fs::path fresh_dir(const std::string& name) {
    const fs::path d = fs::current_path() / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// The board's reading of a table of words equals the program's, bit for bit: every form's
// boundaries and a stride through all the rest.
TEST(FirmwareOnBoard, DecodeMatchesTheProgram) {
    std::vector<uint16_t> words = {0x0000, 0x0001, 0x0002, 0x0003, 0x007D, 0x007F, 0x0125,
                                   0x057D, 0x057F, 0x05D5, 0x63F5, 0x63FB, 0x6401, 0x643B,
                                   0x801B, 0xFFC7, 0x0400, 0x0404, 0x0FD4, 0x0FD6, 0xFFFC,
                                   0xFFFE, 0x80C9, 0x8DCB, 0xBBC9, 0xFFCF, 0x0192, 0xFFFF};
    for (uint32_t w = 7; w <= 0xFFFF; w += 97)
        words.push_back(static_cast<uint16_t>(w));
    for (const char* mcu : {"atmega328p", "atmega2560"}) {
        SCOPED_TRACE(mcu);
        board::Options o;
        o.mcu = mcu;
        o.firmware = image(std::string(mcu) == "atmega328p" ? "uno" : "mega", "DecodeEcho");
        o.ports_dir = fresh_dir("ports-decode").string();
        o.paced = false;
        board::Board b(o);
        b.start();
        HostEnd host(b.port_path());
        ASSERT_TRUE(host.ok());
        // Bytes sent before the sketch has opened its serial port are lost, as on a real board.
        while (b.sim_seconds() < 0.05)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        int differ = 0;
        for (uint16_t w : words) {
            const uint8_t out[2] = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
            host.send(out, 2);
            uint8_t in[4];
            ASSERT_TRUE(host.receive(in, 4)) << "no answer for word " << w;
            float board_value;
            std::memcpy(&board_value, in, 4);
            const float program = Decode(w);
            if (std::memcmp(&board_value, &program, 4) != 0 && ++differ <= 5)
                ADD_FAILURE() << "word 0x" << std::hex << w << ": program " << program << ", board "
                              << board_value;
        }
        EXPECT_EQ(differ, 0);
    }
}

}  // namespace
