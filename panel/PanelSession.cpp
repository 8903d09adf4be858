#include "panel/PanelSession.h"

#include <exception>

#include "app/Console.h"

namespace panel {

namespace {

// The preset volumes 25, 50, 75 and 100 %, on four sub-commands from volume25 on; 0 for another.
int preset_percent(uint8_t id, uint8_t volume25) {
    return id >= volume25 && id < volume25 + 4 ? 25 * (id - volume25 + 1) : 0;
}

// The frames stay as they are; the console tells the panel's author which number missed.
void say_not_in_list(const char* what, unsigned id, const char* list, size_t size,
                     const char* items) {
    console::write("No ", what, " ", id, " in the ", list, ", which holds ", size, " ", items);
}

}  // namespace

PanelSession::PanelSession(BytePort& port, Clock& clock, PanelServices services)
    : backgroundWorker1(std::make_unique<BackgroundWorker>()),
      backgroundWorker2(std::make_unique<BackgroundWorker>()),
      backgroundWorker3(std::make_unique<BackgroundWorker>()),
      backgroundWorker4(std::make_unique<BackgroundWorker>()),
      port_(port),
      clock_(clock),
      services_(services) {}

PanelSession::~PanelSession() {
    // The workers' jobs reach the services: they end before the session does.
    backgroundWorker1.reset();
    backgroundWorker2.reset();
    backgroundWorker3.reset();
    backgroundWorker4.reset();
}

// Reads one command byte and hands it to the function for its range.
void PanelSession::panel_command() {
    const console::ThreadTag tag(console_prefix_);
    int n;
    try {
        n = port_.BytesToRead();
    } catch (const std::exception&) {
        return;  // closed since the notification
    }
    if (n == 0)
        return;
    uint8_t c;
    try {
        if (n > protocol::kMostPendingInStep) {
            port_.DiscardInBuffer();
            figures.bytes_dropped.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
        }
        c = static_cast<uint8_t>(port_.ReadByte());
    } catch (const std::exception&) {
        console::write("Exception in ReadByte");
        return;
    }
    figures.commands.fetch_add(1, std::memory_order_relaxed);
    figures.last_command.store(c, std::memory_order_relaxed);

    // The id commands write their line, then run the id handshake; a handshake that could not
    // finish ends the command without effect.
    auto with_id = [&](const char* line, void (PanelSession::*command)(ArgumentType)) {
        console::write(line);
        ArgumentType a;
        try {
            a = id_handshake(port_, c);
        } catch (const std::exception&) {
            return;
        }
        (this->*command)(a);
    };

    switch (c) {
        case protocol::kRadio:
            return with_id("SimRadio", &PanelSession::radio_command);
        case protocol::kSoundControl:
            return with_id("SimSound Control", &PanelSession::sound_control_command);
        case protocol::kVoice:
            return with_id("SimVoice", &PanelSession::voice_command);
        case protocol::kEventWithParameter:
        case protocol::kSetVariable:
            return parameter_command(c);
        case protocol::kNothing:
            return;
        default:
            break;
    }
    if (c >= protocol::kSoundFirst && c <= protocol::kSoundLast)
        return play_sound_command(static_cast<uint8_t>(c - protocol::kSoundFirst));
    if (c >= protocol::kEventFirst && c <= protocol::kEventLast)
        return fire_event_command(static_cast<uint8_t>(c - protocol::kEventFirst));
    poll_command(c);
}

void PanelSession::radio_command(ArgumentType a) {
    namespace radio = protocol::radio;
    RadioControls& r = services_.radio;
    switch (a.id) {
        case radio::kStop:
            r.stop();
            break;
        case radio::kNext:
            r.next();
            break;
        case radio::kPrevious:
            r.previous();
            break;
        case radio::kScanOn:
            r.scan(true);
            break;
        case radio::kScanOff:
            r.scan(false);
            break;
        case radio::kVolumeUp:
            r.volume_up();
            break;
        case radio::kVolumeDown:
            r.volume_down();
            break;
        case radio::kPlayCurrent:
            r.play_current();
            break;
        default:
            break;
    }
    // An id below the station count also plays that station.
    r.select(a.id);
}

void PanelSession::sound_control_command(ArgumentType a) {
    namespace sound = protocol::sound;
    SoundControls& s = services_.sounds;
    switch (a.id) {
        case sound::kStop:
            s.stop_sounds();
            console::write("SimSound Stop");
            break;
        case sound::kVolumeUp:
            s.sound_volume_up();
            break;
        case sound::kVolumeDown:
            s.sound_volume_down();
            break;
        default:
            if (const int percent = preset_percent(a.id, sound::kVolume25))
                s.set_sound_volume(percent);
            break;
    }
}

void PanelSession::voice_command(ArgumentType a) {
    namespace voice = protocol::voice;
    SoundControls& s = services_.sounds;
    switch (a.id) {
        case voice::kVolumeUp:
            s.voice_volume_up();
            break;
        case voice::kVolumeDown:
            s.voice_volume_down();
            break;
        default:
            if (const int percent = preset_percent(a.id, voice::kVolume25)) {
                s.set_voice_volume(percent);
            } else if (a.id < s.phrase_count()) {
                // The synthesizer speaks one phrase at a time (Speech::speak holds its turn from
                // synthesis to the end of playback). The second worker therefore does not speak
                // over the first: it holds one more phrase, which is heard when the first ends,
                // instead of it being dropped. A third phrase while both are busy is dropped.
                const uint8_t id = a.id;
                auto speak = [&s, id] { s.speak(id); };
                if (!backgroundWorker1->IsBusy())
                    backgroundWorker1->RunWorkerAsync(speak);
                else if (!backgroundWorker4->IsBusy())
                    backgroundWorker4->RunWorkerAsync(speak);
            } else {
                console::write("SimVoice id out of range");
            }
            break;
    }
}

void PanelSession::parameter_command(uint8_t c) {
    const bool set = c == protocol::kSetVariable;
    console::write(set ? "SimVarSet" : "SimEventSet");
    auto request = std::make_shared<ArgumentType2>(parameter_handshake(port_, clock_, c));
    if (!request->handle) {
        if (set)
            console::write("SimVarset Retrieve value failed for SimVarSet: ", request->id);
        else
            console::write("SimEventset Retrieve value failed for SimEventSet: ", request->id);
        return;
    }
    if (set) {
        if (const size_t n = services_.simulator.settable_count(); request->id >= n) {
            say_not_in_list("settable variable", request->id, "variable list", n,
                            "settable variables");
            return;
        }
        if (!backgroundWorker2->IsBusy())
            backgroundWorker2->RunWorkerAsync([this, request] { set_variable_job(request); });
    } else {
        if (const size_t n = services_.simulator.event_count(); request->id >= n) {
            say_not_in_list("event", request->id, "event list", n, "events");
            return;
        }
        if (!backgroundWorker3->IsBusy())
            backgroundWorker3->RunWorkerAsync([this, request] { fire_event_job(request); });
    }
}

void PanelSession::play_sound_command(uint8_t k) {
    services_.sounds.play_sound(k);
}

void PanelSession::fire_event_command(uint8_t k) {
    if (const size_t n = services_.simulator.event_count(); k >= n) {
        say_not_in_list("event", k, "event list", n, "events");
        return;
    }
    console::write("SimEvent ", k);
    auto request = std::make_shared<ArgumentType2>();
    request->id = k;
    if (!backgroundWorker3->IsBusy())
        backgroundWorker3->RunWorkerAsync([this, request] { fire_event_job(request); });
}

// Variable poll; the reply goes out before any renewal work.
void PanelSession::poll_command(uint8_t i) {
    uint16_t word = 0;
    bool first = false;
    if (services_.variables.poll(i, word, first) && first)
        resubscribe.fetch_add(1);
    const auto reply = poll_reply(i, word);
    try {
        port_.Write(reply.data(), static_cast<int>(reply.size()));
    } catch (const std::exception&) {
        figures.replies_missed.fetch_add(1, std::memory_order_relaxed);
        console::write("Sending data on the serialport failed.");
    }
    throttle(resubscribe, oldsubscribe, startup, [this] {
        services_.variables.renew();
        discard_input();
    });
}

// Polls sent during the renewal stay unanswered; a port closed meanwhile refuses.
void PanelSession::discard_input() {
    try {
        const int pending = port_.BytesToRead();
        port_.DiscardInBuffer();
        if (pending > 0)
            figures.bytes_dropped.fetch_add(static_cast<uint64_t>(pending),
                                            std::memory_order_relaxed);
    } catch (const std::exception&) {
    }
}

// ---- worker jobs: the services look the record up when the job runs; a list reloaded meanwhile
// may no longer hold the position, and the job then ends without effect ----

void PanelSession::set_variable_job(const std::shared_ptr<ArgumentType2>& request) {
    const console::ThreadTag tag(console_prefix_);
    if (request->handle)
        services_.simulator.set_variable(request->id, request->handle.get(), request->size);
}

void PanelSession::fire_event_job(const std::shared_ptr<ArgumentType2>& request) {
    const console::ThreadTag tag(console_prefix_);
    services_.simulator.fire_event(request->id, request->handle.get(),
                                   request->handle ? request->size : 0);
}

}  // namespace panel
