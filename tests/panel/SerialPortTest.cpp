// The serial facility over a real pseudo-terminal, with the virtual panel on the other side;
// and the port listing over folders made for the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "CpuTime.h"
#include "panel/PortList.h"
#include "panel/SerialPort.h"
#include "tools/panel/VirtualPort.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Waits up to 5 s for cond.
template <typename Cond>
bool eventually(Cond cond) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class PortDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::current_path() / ("ports-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

using SerialPortPty = PortDir;

TEST_F(SerialPortPty, BytesBothWaysAndNotifications) {
    panelproto::VirtualPort panel(dir.string(), "p1");
    std::atomic<int> notes{0}, inside{0}, overlap{0};
    SerialPort port;  // after what its handlers use: its receive thread ends first
    port.DataReceived = [&] {
        if (inside.fetch_add(1) != 0)
            overlap = 1;
        std::this_thread::sleep_for(2ms);
        while (port.BytesToRead() > 0)
            port.ReadByte();
        ++notes;
        inside.fetch_sub(1);
    };
    port.PortName = panel.path();
    port.Open();
    EXPECT_TRUE(port.IsOpen());
    EXPECT_TRUE(panel.wait_opened(1000));

    for (int k = 0; k < 20; ++k) {
        const uint8_t b = static_cast<uint8_t>(k);
        panel.send(&b, 1);
    }
    ASSERT_TRUE(eventually([&] { return notes > 0 && port.BytesToRead() == 0; }));
    EXPECT_EQ(overlap.load(), 0) << "two notifications ran at once";

    const uint8_t out[4] = {3, 0x34, 0x12, 0xFC};
    port.Write(out, 0, 4);
    uint8_t back[4];
    ASSERT_TRUE(panel.receive(back, 4, 1000));
    EXPECT_EQ(std::vector<uint8_t>(back, back + 4), std::vector<uint8_t>(out, out + 4));
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    port.Close();  // closing a closed port does nothing
}

TEST_F(SerialPortPty, ReadTimeoutDiscardAndClosedPortErrors) {
    panelproto::VirtualPort panel(dir.string(), "p1");
    SerialPort port;  // no handler: reads below are the only consumer
    port.PortName = panel.path();
    port.Open();
    port.ReadTimeout = 50;
    EXPECT_THROW(port.ReadByte(), SerialTimeout);

    // DataReceived is empty, so the bytes stay until discarded.
    const uint8_t b[3] = {1, 2, 3};
    panel.send(b, 3);
    ASSERT_TRUE(eventually([&] { return port.BytesToRead() == 3; }));
    port.DiscardInBuffer();
    EXPECT_EQ(port.BytesToRead(), 0);
    panel.send(b, 2);
    ASSERT_TRUE(eventually([&] { return port.BytesToRead() == 2; }));
    uint8_t got[4] = {};
    EXPECT_EQ(port.Read(got, 1, 3), 2);
    EXPECT_EQ(got[1], 1);
    EXPECT_EQ(got[2], 2);

    port.Close();
    uint8_t one = 1;
    EXPECT_THROW(port.ReadByte(), SerialError);
    EXPECT_THROW(port.Write(&one, 0, 1), SerialError);
    EXPECT_THROW(port.DiscardInBuffer(), SerialError);
    EXPECT_THROW(port.DiscardOutBuffer(), SerialError);
    EXPECT_THROW(port.BytesToRead(), SerialError);
}

// Release Port discards the input from the window thread while the receive thread may just have
// woken for it: bytes that vanish between the wake and the count are no hangup.
TEST_F(SerialPortPty, InputDiscardedUnderTheReceiveThreadIsNoHangup) {
    panelproto::VirtualPort panel(dir.string(), "p1");
    SerialPort port;  // no handler: the receive thread only watches
    port.PortName = panel.path();
    port.Open();
    const uint8_t b[3] = {1, 2, 3};
    for (int i = 0; i < 20000 && !port.IsHungUp(); ++i) {
        panel.send(b, 3);
        port.DiscardInBuffer();
    }
    EXPECT_FALSE(port.IsHungUp());
    panel.send(b, 1);
    ASSERT_TRUE(eventually([&] { return port.BytesToRead() == 1; }));
    EXPECT_EQ(port.ReadByte(), 1);
}

TEST_F(SerialPortPty, OpenFailures) {
    panelproto::VirtualPort panel(dir.string(), "p1");
    struct Row {
        const char* name;
        std::string path;
        const char* reason;
        PortState state;  // what the Panels page shows after the failed open
    };
    const fs::path plain = dir / "not-a-tty";
    std::ofstream(plain) << "x";
    // Another program holds the port.
    SerialPort other;
    other.PortName = panel.path();
    other.Open();
    for (const Row& r : std::vector<Row>{
             {"missing", (dir / "gone").string(), "No such file", PortState::Refused},
             {"in use", panel.path(), "in use", PortState::InUse},
             {"not a terminal", plain.string(), "not a serial port", PortState::Refused}}) {
        SCOPED_TRACE(r.name);
        SerialPort port;
        port.PortName = r.path;
        try {
            port.Open();
            ADD_FAILURE() << "opened";
        } catch (const SerialError& e) {
            EXPECT_NE(std::string(e.what()).find(r.reason), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(r.path), std::string::npos) << e.what();
        }
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(port.State(), r.state);
        EXPECT_NE(port.StateReason().find(r.reason), std::string::npos) << port.StateReason();
        port.Close();  // closing what never opened keeps the reason on show
        EXPECT_EQ(port.State(), r.state);
    }
    EXPECT_EQ(other.State(), PortState::Open);
    other.Close();
    EXPECT_EQ(other.State(), PortState::Closed);
    SerialPort port;
    port.PortName = panel.path();
    EXPECT_NO_THROW(port.Open());  // free again
}

// The open's error text for a device the user may not open. Root may open anything, so as
// root the open runs in a child process that has given up its rights.
std::string open_error_as_user(const std::string& path) {
    auto attempt = [&] {
        SerialPort port;
        port.PortName = path;
        try {
            port.Open();
            return std::string("opened");
        } catch (const SerialError& e) {
            return std::string(e.what());
        }
    };
    if (::geteuid() != 0)
        return attempt();
    int out[2];
    if (::pipe(out) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        std::string r = (::setgid(65534) == 0 && ::setuid(65534) == 0) ? attempt() : "setuid";
        (void)!::write(out[1], r.data(), r.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string r;
    char buf[512];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        r.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    return r;
}

TEST_F(SerialPortPty, PermissionDeniedNamesTheDialoutGroup) {
    panelproto::VirtualPort panel(dir.string(), "p1");
    fs::permissions(panel.device(), fs::perms::none);
    const std::string why = open_error_as_user(panel.path());
    EXPECT_NE(why.find(panel.path() + ": Permission denied"), std::string::npos) << why;
    EXPECT_NE(why.find("dialout"), std::string::npos) << why;
}

TEST_F(SerialPortPty, CloseWakesABlockedReadAndWrite) {
    panelproto::VirtualPort panel(dir.string(), "p1");
    SerialPort port;
    port.PortName = panel.path();
    port.Open();
    port.ReadTimeout = SerialPort::kInfinite;
    auto reader = std::async(std::launch::async, [&] {
        try {
            port.ReadByte();
            return std::string("read a byte");
        } catch (const SerialTimeout&) {
            return std::string("timeout");
        } catch (const SerialError&) {
            return std::string("closed");
        }
    });
    std::this_thread::sleep_for(20ms);  // let it block
    port.Close();
    // Without the wake-up the read would block for ever.
    ASSERT_EQ(reader.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(reader.get(), "closed");

    // Reopen: the new descriptor works and the old call is long gone.
    port.Open();
    const uint8_t b = 42;
    panel.send(&b, 1);
    port.ReadTimeout = 1000;
    EXPECT_EQ(port.ReadByte(), 42);
}

// Unplugged while idle, or while a handler waits for the rest of a command: either way the port
// closes at once (the kernel frees the device's name), waits without spinning, and opens again
// by itself when a device is published at the same path.
TEST_F(SerialPortPty, HangupClosesThePortAndItReopensWhenTheDeviceIsBack) {
    for (const bool mid_command : {false, true}) {
        SCOPED_TRACE(mid_command ? "mid-command" : "idle");
        auto panel = std::make_unique<panelproto::VirtualPort>(dir.string(), "p1");
        std::atomic<int> notes{0}, lost{0}, back{0};
        std::mutex m;
        std::string lost_name, lost_why, back_name;
        // Declared after what its handlers use, so its receive thread ends before they go: the
        // last hangup below still raises PortLost while the test unwinds.
        SerialPort port;
        port.DataReceived = [&] {
            ++notes;
            try {
                port.ReadByte();
                if (mid_command)
                    port.ReadByte();  // the panel goes away before the second byte
            } catch (const SerialError&) {
            }
        };
        port.PortLost = [&](const std::string& n, const std::string& why) {
            std::lock_guard<std::mutex> g(m);
            lost_name = n, lost_why = why;
            ++lost;
        };
        port.PortReopened = [&](const std::string& n) {
            std::lock_guard<std::mutex> g(m);
            back_name = n;
            ++back;
        };
        port.PortName = panel->path();
        port.Open();
        port.ReadTimeout = 2000;
        const uint8_t b = 1;
        panel->send(&b, 1);
        ASSERT_TRUE(eventually([&] { return notes == 1; }));

        const std::string old_device = panel->device();
        panel.reset();  // unplugged
        ASSERT_TRUE(eventually([&] { return lost == 1; }));
        EXPECT_FALSE(port.IsOpen());
        EXPECT_TRUE(port.IsLost());
        EXPECT_TRUE(port.IsHungUp());
        EXPECT_EQ(port.State(), PortState::Lost);
        EXPECT_STREQ(port_state_text(port.State()), "lost, waiting for it");
        {
            std::lock_guard<std::mutex> g(m);
            EXPECT_EQ(lost_name, dir / "p1");
            EXPECT_EQ(lost_why, "hung up");
        }
        // Nobody holds the old terminal any more, so its name is free again.
        EXPECT_FALSE(fs::exists(old_device));
        EXPECT_THROW(port.ReadByte(), SerialError);
        uint8_t one = 1;
        EXPECT_THROW(port.Write(&one, 0, 1), SerialError);

        const double before = cpu_seconds();
        std::this_thread::sleep_for(500ms);
        EXPECT_LT(cpu_seconds() - before, 0.05) << "waiting for the device spins";
        EXPECT_EQ(notes.load(), 1);
        EXPECT_EQ(back.load(), 0);

        // Plugged in again at the same path: open again with nobody asking.
        panelproto::VirtualPort again(dir.string(), "p1");
        ASSERT_TRUE(eventually([&] { return back == 1; }));
        EXPECT_TRUE(port.IsOpen());
        EXPECT_FALSE(port.IsLost());
        EXPECT_FALSE(port.IsHungUp());
        EXPECT_EQ(port.State(), PortState::Open);
        {
            std::lock_guard<std::mutex> g(m);
            EXPECT_EQ(back_name, dir / "p1");
        }
        EXPECT_TRUE(again.wait_opened(1000));
        again.send(&b, 1);
        ASSERT_TRUE(eventually([&] { return notes == 2; }));
        const uint8_t out[2] = {7, 0};
        port.Write(out, 0, 2);
        uint8_t got[2];
        ASSERT_TRUE(again.receive(got, 2, 1000));
        EXPECT_EQ(got[0], 7);
        EXPECT_EQ(lost.load(), 1);
    }
}

// The user's Close ends the wait: a port the user gave up is never reopened by itself; the
// user's own Open of another port works while the lost one is waited for.
TEST_F(SerialPortPty, ClosingALostPortEndsTheWait) {
    for (const bool user_opens_another : {false, true}) {
        SCOPED_TRACE(user_opens_another ? "open another" : "close");
        auto panel = std::make_unique<panelproto::VirtualPort>(dir.string(), "p1");
        panelproto::VirtualPort other(dir.string(), "p2");
        std::atomic<int> back{0};
        SerialPort port;
        port.PortReopened = [&](const std::string&) { ++back; };
        port.PortName = panel->path();
        port.Open();
        panel.reset();
        ASSERT_TRUE(eventually([&] { return port.IsLost(); }));
        if (user_opens_another) {
            port.PortName = other.path();
            port.Open();
        } else {
            port.Close();
        }
        EXPECT_FALSE(port.IsLost());
        EXPECT_FALSE(port.IsHungUp());
        panelproto::VirtualPort again(dir.string(), "p1");
        std::this_thread::sleep_for(std::chrono::milliseconds(4 * SerialPort::kWatchPeriodMs));
        EXPECT_EQ(back.load(), 0);
        EXPECT_EQ(port.IsOpen(), user_opens_another);
        EXPECT_FALSE(again.wait_opened(0)) << "the given-up port was opened again";
        if (user_opens_another) {
            EXPECT_TRUE(other.wait_opened(0));
        }
    }
}

// A pseudo-terminal that takes over the number `device` (/dev/pts/N) had: the kernel hands out
// the lowest free number, so the terminals opened on the way are kept until it comes (another
// program on the machine may hold lower ones for a moment). -1 when it does not come.
struct TerminalTakingOver {
    int master = -1;
    std::vector<int> others;
    explicit TerminalTakingOver(const std::string& device) {
        for (int tries = 0; tries < 64 && master < 0; ++tries) {
            const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (fd < 0)
                break;
            ::grantpt(fd);
            ::unlockpt(fd);
            char name[64];
            if (::ptsname_r(fd, name, sizeof name) == 0 && device == name)
                master = fd;
            else
                others.push_back(fd);
        }
    }
    ~TerminalTakingOver() {
        for (int fd : others)
            ::close(fd);
        if (master >= 0)
            ::close(master);
    }
};

// A virtual port whose panel went away without taking its link down (the terminal window
// closed): the link dangles until an unrelated terminal gets the same /dev/pts/N. That terminal
// is not the panel: not reopened, not listed, its typing never read. A panel that comes back
// with a link made anew is reopened.
TEST_F(SerialPortPty, ALeftoverLinkIsNotTakenForTheTerminalThatGetsItsNumber) {
    auto panel = std::make_unique<panelproto::VirtualPort>(dir.string(), "p1");
    std::atomic<int> back{0}, notes{0};
    SerialPort port;
    port.DataReceived = [&] {
        ++notes;
        port.DiscardInBuffer();
    };
    port.PortReopened = [&](const std::string&) { ++back; };
    port.PortName = panel->path();
    port.Open();
    const std::string device = panel->device();
    panel->hang_up();  // the terminal is gone, the link stays
    ASSERT_TRUE(eventually([&] { return port.IsLost(); }));
    ASSERT_TRUE(eventually([&] { return !fs::exists(device); }));

    TerminalTakingOver other(device);
    if (other.master < 0)
        GTEST_SKIP() << "another program keeps taking " << device;
    const char typing[] = "ls -l\n";
    (void)!::write(other.master, typing, sizeof typing - 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * SerialPort::kWatchPeriodMs));
    EXPECT_EQ(back.load(), 0) << "opened another program's terminal";
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(notes.load(), 0);
    EXPECT_TRUE(list_virtual_ports(dir.string()).empty()) << "the leftover link is listed";

    panel.reset();
    panelproto::VirtualPort again(dir.string(), "p1");
    EXPECT_TRUE(eventually([&] { return back == 1; }));
    EXPECT_TRUE(again.wait_opened(1000));
}

// A board opened by its device name is known by the by-id name pointing at it: another board
// that gets the same device number is not opened in its place; the board itself is.
TEST_F(SerialPortPty, ADeviceComesBackOnlyWithItsOwnByIdName) {
    const fs::path byid = dir / "by-id";
    fs::create_directories(byid);
    auto panel = std::make_unique<panelproto::VirtualPort>(dir.string(), "p1");
    const std::string device = panel->device();
    fs::create_symlink(device, byid / "usb-Maker_Board_A1-if00");
    std::atomic<int> back{0};
    SerialPort port;
    port.PortReopened = [&](const std::string&) { ++back; };
    port.ByIdDir = byid.string();
    port.PortName = device;
    port.Open();
    panel.reset();  // unplugged: udev takes its by-id link away
    fs::remove(byid / "usb-Maker_Board_A1-if00");
    ASSERT_TRUE(eventually([&] { return port.IsLost(); }));
    ASSERT_TRUE(eventually([&] { return !fs::exists(device); }));

    TerminalTakingOver other(device);
    if (other.master < 0)
        GTEST_SKIP() << "another program keeps taking " << device;
    fs::create_symlink(device, byid / "usb-Maker_Board_B7-if00");
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * SerialPort::kWatchPeriodMs));
    EXPECT_EQ(back.load(), 0) << "opened another board";

    fs::remove(byid / "usb-Maker_Board_B7-if00");
    fs::create_symlink(device, byid / "usb-Maker_Board_A1-if00");
    EXPECT_TRUE(eventually([&] { return back == 1; })) << "its own board is back";
}

// ---------------------------------------------------------------- listing

using PortListing = PortDir;

TEST_F(PortListing, VirtualPortsInNameOrderSkippingDeadLinks) {
    panelproto::VirtualPort b(dir.string(), "b-panel");
    panelproto::VirtualPort a(dir.string(), "a-panel");
    fs::create_symlink("/dev/pts/does-not-exist", dir / "c-dead");
    std::ofstream(dir / "d-plain-file") << "";
    EXPECT_EQ(list_virtual_ports(dir.string()),
              (std::vector<std::string>{(dir / "a-panel").string(), (dir / "b-panel").string()}));
    EXPECT_TRUE(list_virtual_ports((dir / "missing").string()).empty());
}

// Under /tmp another local user could make the folder first: it must be the user's own, 0700.
TEST_F(PortListing, ThePortsFolderMustBeTheUsersOwn) {
    const fs::path parent = dir / "tarnwell-1";
    const fs::path ports = parent / "ports";
    struct Row {
        const char* what;
        std::function<void()> make;
        const char* says;  // "" for none
    } rows[] = {
        {"missing", [] {}, ""},
        {"private",
         [&] {
             fs::create_directories(ports);
             fs::permissions(parent, fs::perms::owner_all);
         },
         ""},
        {"parent open to others",
         [&] {
             fs::create_directories(ports);
             fs::permissions(parent, fs::perms::owner_all | fs::perms::group_exec |
                                         fs::perms::group_read | fs::perms::others_exec |
                                         fs::perms::others_read);
         },
         "is open to other users (mode 755, not 700)"},
        {"ports writable by others",
         [&] {
             fs::create_directories(ports);
             fs::permissions(parent, fs::perms::owner_all);
             fs::permissions(ports, fs::perms::all);
         },
         "is open to other users"},
        {"parent a link",
         [&] {
             fs::create_directories(dir / "elsewhere" / "ports");
             fs::create_directory_symlink(dir / "elsewhere", parent);
         },
         "is not a folder"},
        {"parent another user's",
         [&] {
             fs::create_directories(ports);
             fs::permissions(parent, fs::perms::owner_all);
             if (::chown(parent.c_str(), ::getuid() + 1, static_cast<gid_t>(-1)) != 0)
                 fs::remove_all(parent);
         },
         "belongs to another user"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove_all(dir / "elsewhere");
        if (fs::is_symlink(parent))
            fs::remove(parent);
        fs::remove_all(parent);
        r.make();
        if (std::string(r.says) == "belongs to another user" && !fs::exists(parent))
            continue;  // not root: cannot give a folder away
        const std::string why = private_folder_refusal(ports.string());
        if (*r.says == 0)
            EXPECT_EQ(why, "");
        else
            EXPECT_NE(why.find(r.says), std::string::npos) << why;
    }
    // Only the /tmp fallback is checked: XDG_RUNTIME_DIR is the user's own.
    EXPECT_EQ(virtual_ports_refusal(ports.string()), "");
}

TEST_F(PortListing, RealDevicesFromSysfs) {
    const fs::path sys = dir / "sys";
    auto tty = [&](const char* name, bool device, const char* type) {
        fs::create_directories(sys / name);
        if (device)
            fs::create_directories(sys / name / "device");
        if (type)
            std::ofstream(sys / name / "type") << type << "\n";
    };
    tty("ttyUSB0", true, nullptr);
    tty("ttyACM0", true, nullptr);
    tty("ttyS0", true, "4");
    tty("ttyS1", true, "0");  // an empty 8250 slot
    tty("tty1", false, nullptr);
    tty("console", false, nullptr);
    EXPECT_EQ(list_real_ports(sys.string()),
              (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB0"}));
}

// udev's by-id links name a USB device after its maker, model and serial number, so they
// survive re-plugging; the selector shows the short name first.
TEST_F(PortListing, StableNamesAndCaptions) {
    const fs::path dev = dir / "dev";
    const fs::path byid = dev / "serial" / "by-id";
    const fs::path bypath = dev / "serial" / "by-path";
    fs::create_directories(byid);
    fs::create_directories(bypath);
    for (const char* n : {"ttyACM0", "ttyACM1", "ttyUSB0"})
        std::ofstream(dev / n) << "";
    const std::string mega = "usb-Arduino__www.arduino.cc__0042_8573-if00";
    const std::string socket = "pci-0000:00:14.0-usb-0:2:1.0";
    fs::create_symlink("../../ttyACM1", byid / mega);
    fs::create_symlink("../../ttyUSB0", byid / "usb-FTDI_FT232R_A1-if00-port0");
    fs::create_symlink("../../ttyUSB0", byid / "usb-FTDI_FT232R_A0-if00-port0");
    fs::create_symlink("../../ttyGONE", byid / "usb-dead-if00");
    // udev makes by-path links for every USB serial device; a board without a serial number has
    // no by-id link, so its socket names it.
    fs::create_symlink("../../ttyACM0", bypath / socket);
    fs::create_symlink("../../ttyACM1", bypath / "pci-0000:00:14.0-usb-0:3:1.0");
    struct Row {
        std::string dev, stable, caption, short_name;
    };
    for (const Row& r : std::vector<Row>{
             {(dev / "ttyACM1").string(), (byid / mega).string(), "ttyACM1 (" + mega + ")",
              "ttyACM1"},
             // several links: the first in name order
             {(dev / "ttyUSB0").string(), (byid / "usb-FTDI_FT232R_A0-if00-port0").string(),
              "ttyUSB0 (usb-FTDI_FT232R_A0-if00-port0)", "ttyUSB0"},
             // no by-id link: the socket's by-path link
             {(dev / "ttyACM0").string(), (bypath / socket).string(), "ttyACM0 (" + socket + ")",
              "ttyACM0"},
             // no link at all: the device's own name
             {(dev / "ttyS9").string(), (dev / "ttyS9").string(), (dev / "ttyS9").string(),
              "ttyS9"},
         }) {
        SCOPED_TRACE(r.dev);
        EXPECT_EQ(stable_port_name(r.dev, byid.string(), bypath.string()), r.stable);
        EXPECT_EQ(port_caption(r.stable), r.caption);
        EXPECT_EQ(short_port_name(r.stable), r.short_name);
    }
    EXPECT_EQ(stable_port_name((dev / "ttyACM1").string(), (dir / "no-such").string(),
                               (dir / "no-such").string()),
              (dev / "ttyACM1").string());
    EXPECT_EQ(port_caption((dir / "p").string()), (dir / "p").string());
    EXPECT_EQ(short_port_name((dir / "p").string()), "p");  // a virtual port: its link's name
}

TEST_F(PortListing, VirtualFolderAndOrder) {
    const char* old = getenv("XDG_RUNTIME_DIR");
    std::string saved = old ? old : "";
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    EXPECT_EQ(virtual_ports_dir(), (dir / "tarnwell/ports").string());
    panelproto::VirtualPort p(virtual_ports_dir(), "zz");
    auto names = list_port_names();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), p.path());  // virtual ports come first
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(virtual_ports_dir(), "/tmp/tarnwell-" + std::to_string(getuid()) + "/ports");
    if (old)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

}  // namespace
