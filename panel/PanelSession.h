#pragma once
// One open panel: the command dispatcher that reads one command byte per notification, the two
// handshakes, the renewal throttle's counters and the four workers that carry out what the
// handshakes ask for. It runs over a BytePort and a Clock and reaches the rest of the system
// through PanelServices; it knows no window. One session per open port.
//
// Threads: panel_command runs on the port's receive thread, one notification at a time; the
// workers run on threads of their own; the counters are atomics a test or the window may set.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "panel/BackgroundWorker.h"
#include "panel/PanelLink.h"
#include "panel/PanelServices.h"

namespace panel {

class PanelSession {
public:
    PanelSession(BytePort& port, Clock& clock, PanelServices services);
    ~PanelSession();  // waits for the workers' running jobs
    PanelSession(const PanelSession&) = delete;
    PanelSession& operator=(const PanelSession&) = delete;

    // Reads one command from the port, if one is waiting, and carries it out.
    void panel_command();

    // The renewal throttle (see throttle() in panel/PanelLink.h): variables switched on since
    // the last renewal, the count at the previous poll, and the start-up count of quiet polls.
    std::atomic<int32_t> resubscribe{0};
    std::atomic<int32_t> oldsubscribe{0};
    std::atomic<uint8_t> startup{1};

    // What the Panels page shows of this panel: commands read, the last command byte (-1 before
    // the first), poll replies that could not be sent, and input bytes dropped unread (a
    // backlog past what one step takes, and polls sent during a renewal).
    struct Figures {
        std::atomic<uint64_t> commands{0};
        std::atomic<int> last_command{-1};
        std::atomic<uint64_t> replies_missed{0};
        std::atomic<uint64_t> bytes_dropped{0};
    };
    Figures figures;

    // The port named at the start of this panel's console lines; none for the selector's panel.
    // Set before the port opens.
    void set_console_name(const std::string& name) {
        console_prefix_ = name.empty() ? std::string() : name + ": ";
    }

    // Phrases (1, and 4 for one more phrase), setting variables (2), firing events (3).
    std::unique_ptr<BackgroundWorker> backgroundWorker1, backgroundWorker2, backgroundWorker3,
        backgroundWorker4;

private:
    void poll_command(uint8_t i);
    void fire_event_command(uint8_t k);
    void play_sound_command(uint8_t k);
    void parameter_command(uint8_t c);
    void voice_command(ArgumentType a);
    void sound_control_command(ArgumentType a);
    void radio_command(ArgumentType a);
    void fire_event_job(const std::shared_ptr<ArgumentType2>& request);
    void set_variable_job(const std::shared_ptr<ArgumentType2>& request);
    void discard_input();

    BytePort& port_;
    Clock& clock_;
    PanelServices services_;
    std::string console_prefix_;  // "PORT: ", or empty
};

}  // namespace panel
