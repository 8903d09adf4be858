// The panel link of the window: port listing and selection, the receive handler that reads one
// command byte per notification, the handshakes and the four workers.
#include <QComboBox>
#include <QLineEdit>
#include <chrono>
#include <exception>
#include <thread>

#include "app/Console.h"
#include "app/Form1.h"
#include "media/SimRadio.h"
#include "media/SimSound.h"
#include "media/SimSpeak.h"
#include "panel/PanelLink.h"
#include "panel/PortList.h"
#include "simlink/SimConnectVars.h"
#include "simlink/SimEventRequest.h"
#include "simlink/SimVarSet.h"
#include "ui/StatusText.h"

namespace {
constexpr auto kReopenPause = std::chrono::milliseconds(1000);
}  // namespace

// ---- port management (window thread) ----

int Form1::selected_port_index() const {
    return comboBox1->currentIndex();
}

void Form1::list_com_ports() {
    std::string refusal;
    ComPortNames = list_port_names(&refusal);
    if (!refusal.empty())
        console::write("Virtual ports ignored: ", refusal);
    const auto& names = *ComPortNames;
    {
        // Emptying and refilling the selector is not a selection change.
        QSignalBlocker quiet(comboBox1);
        comboBox1->clear();
        for (const auto& n : names)
            comboBox1->addItem(QString::fromStdString(port_caption(n)));
        comboBox1->setCurrentIndex(-1);
    }
    if (names.empty())
        return;
    // Selecting the first entry runs the selection handler once, which opens the port.
    comboBox1->setCurrentIndex(0);
}

void Form1::button6_Click() {
    list_com_ports();
}

void Form1::comboBox1_SelectedIndexChanged() {
    SerialPort& port = *panel_port_;
    port.Close();
    textBox4->clear();  // a lost port is no longer waited for
    std::this_thread::sleep_for(kReopenPause);
    const int index = selected_port_index();
    if (index < 0 || !ComPortNames || index >= static_cast<int>(ComPortNames->size()))
        return;
    port.PortName = (*ComPortNames)[static_cast<size_t>(index)];
    console::write("OPENING PORT");
    try {
        port.Open();
        port.DiscardInBuffer();
        port.DiscardOutBuffer();
    } catch (const std::exception& e) {
        port.Close();
        console::write("Serial Port Access denied for first enumerated port");
        console::write(e.what());
    }
}

void Form1::button10_Click() {
    SerialPort& port = *panel_port_;
    // The user wants the port closed: a port lost to an unplug is not reopened after this.
    if (port.IsLost()) {
        port.Close();
        textBox4->clear();
    }
    try {
        port.DiscardInBuffer();
        port.DiscardOutBuffer();
        port.Close();
        const int index = selected_port_index();
        if (index < 0 || !ComPortNames || index >= static_cast<int>(ComPortNames->size()))
            throw SerialError("no port selected");
        port.PortName = (*ComPortNames)[static_cast<size_t>(index)];
    } catch (const std::exception&) {
        console::write("Exception: Tried to close a closed serial port");
    }
    console::write("CLOSING PORT");
}

namespace {
const QColor kLostColour(0xC0, 0, 0);
const QColor kBackColour(0, 0x80, 0);

// The port as the selector shows it. Its entry was captioned while the device was there; once
// unplugged, its by-id link is gone and could not be read again.
QString shown_name(const QComboBox* selector, const std::optional<std::vector<std::string>>& names,
                   const std::string& name) {
    if (names)
        for (size_t i = 0; i < names->size(); ++i)
            if ((*names)[i] == name && static_cast<int>(i) < selector->count())
                return selector->itemText(static_cast<int>(i));
    return QString::fromStdString(name);
}
}  // namespace

void Form1::serialPort1_PortLost(const std::string& name, const std::string& reason) {
    console::write("PORT LOST ", name, ": ", reason);
    on_window_thread([this, name, reason] {
        // The user may have released or picked a port since.
        if (!serialPort1 || !serialPort1->IsLost())
            return;
        const QString text = "Panel port lost (" + QString::fromStdString(reason) +
                             "): " + shown_name(comboBox1, ComPortNames, name) + ", waiting for it";
        show_status(textBox4, text.toUtf8().constData(), kLostColour);
    });
}

void Form1::serialPort1_PortReopened(const std::string& name) {
    console::write("PORT REOPENED ", name);
    on_window_thread([this, name] {
        if (!serialPort1 || !serialPort1->IsOpen())
            return;
        const QString text = "Panel port open again: " + shown_name(comboBox1, ComPortNames, name);
        show_status(textBox4, text.toUtf8().constData(), kBackColour);
    });
}

// ---- receive handler (receive thread) ----

void Form1::serialPort1_DataReceived() {
    SerialPort& serial = *panel_port_;
    if (!serial.IsOpen())
        return;
    serial.ReadTimeout = panel::protocol::kPortTimeoutMs;
    serial.WriteTimeout = panel::protocol::kPortTimeoutMs;
    panel::SerialBytePort port(serial);
    panel_command(port, panel::system_clock());
}

// Reads one command byte and hands it to the function for its range.
void Form1::panel_command(panel::BytePort& port, panel::Clock& clock) {
    namespace proto = panel::protocol;
    int n;
    try {
        n = port.BytesToRead();
    } catch (const std::exception&) {
        return;  // closed since the test above
    }
    if (n == 0)
        return;
    uint8_t c;
    try {
        if (n > proto::kMostPendingInStep)
            port.DiscardInBuffer();
        c = static_cast<uint8_t>(port.ReadByte());
    } catch (const std::exception&) {
        console::write("Exception in ReadByte");
        return;
    }

    // The id commands write their line, then run the id handshake; a handshake that could not
    // finish ends the command without effect.
    auto with_id = [&](const char* line, void (Form1::*command)(ArgumentType)) {
        console::write(line);
        ArgumentType a;
        try {
            a = retrieve_id(port, c);
        } catch (const std::exception&) {
            return;
        }
        (this->*command)(a);
    };

    switch (c) {
        case proto::kRadio:
            return with_id("SimRadio", &Form1::radio_command);
        case proto::kSoundControl:
            return with_id("SimSound Control", &Form1::sound_control_command);
        case proto::kVoice:
            return with_id("SimVoice", &Form1::voice_command);
        case proto::kEventWithParameter:
        case proto::kSetVariable:
            return parameter_command(port, clock, c);
        case proto::kNothing:
            return;
        default:
            break;
    }
    if (c >= proto::kSoundFirst && c <= proto::kSoundLast)
        return play_sound_command(static_cast<uint8_t>(c - proto::kSoundFirst));
    if (c >= proto::kEventFirst && c <= proto::kEventLast)
        return fire_event_command(static_cast<uint8_t>(c - proto::kEventFirst));
    poll_command(port, c);
}

void Form1::radio_command(ArgumentType a) {
    namespace radio = panel::protocol::radio;
    auto stations = SimRadioStations.snapshot();
    const int n = static_cast<int>(stations->size());
    auto play = [&](uint8_t k) {
        if (k < n)
            (*stations)[k]->Play();
    };
    switch (a.id) {
        case radio::kStop:
            SimRadio::Stop();
            break;
        case radio::kNext:
            SimRadio_Current = panel::radio_next(SimRadio_Current, n);
            play(SimRadio_Current);
            break;
        case radio::kPrevious:
            SimRadio_Current = panel::radio_previous(SimRadio_Current, n);
            play(SimRadio_Current);
            break;
        case radio::kScanOn:
            SimRadio_Scanning = true;
            console::write("Scanning Stations started");
            break;
        case radio::kScanOff:
            SimRadio_Scanning = false;
            console::write("Scanning Stations stopped");
            break;
        case radio::kVolumeUp: {
            console::write("Volume UP");
            SimRadio::VolumeUp();
            const uint8_t cur = SimRadio_Current;
            if (SimRadio::getvolume() > 10 && !SimRadio::playing && cur < n) {
                play(cur);
                console::write("Starting Radio------------------------");
            }
            break;
        }
        case radio::kVolumeDown:
            SimRadio::VolumeDown();
            console::write("Volume DOWN");
            if (SimRadio::getvolume() < 10 && SimRadio::playing && n > 0) {
                SimRadio::Stop();
                console::write("Stopping Radio-------------------------");
                SimRadio::setvolume(100);
            }
            break;
        case radio::kPlayCurrent: {
            const uint8_t cur = SimRadio_Current;
            if (cur < n) {
                play(cur);
                console::write("Play Current Song");
            }
            break;
        }
        default:
            break;
    }
    // An id below the station count also plays that station.
    if (a.id < n) {
        play(a.id);
        SimRadio_Current = a.id;
    }
}

void Form1::sound_control_command(ArgumentType a) {
    namespace sound = panel::protocol::sound;
    switch (a.id) {
        case sound::kStop:
            SimSound::Stop();
            console::write("SimSound Stop");
            break;
        case sound::kVolumeUp:
            SimSound::VolumeUp();
            break;
        case sound::kVolumeDown:
            SimSound::VolumeDown();
            break;
        case sound::kVolume25:
            SimSound::setvolume(25);
            break;
        case sound::kVolume50:
            SimSound::setvolume(50);
            break;
        case sound::kVolume75:
            SimSound::setvolume(75);
            break;
        case sound::kVolume100:
            SimSound::setvolume(100);
            break;
        default:
            break;
    }
}

void Form1::voice_command(ArgumentType a) {
    namespace voice = panel::protocol::voice;
    switch (a.id) {
        case voice::kVolumeUp:
            SimSpeak::Volume_Up();
            break;
        case voice::kVolumeDown:
            SimSpeak::Volume_Down();
            break;
        case voice::kVolume25:
            SimSpeak::Volume_25();
            break;
        case voice::kVolume50:
            SimSpeak::Volume_50();
            break;
        case voice::kVolume75:
            SimSpeak::Volume_75();
            break;
        case voice::kVolume100:
            SimSpeak::Volume_100();
            break;
        default:
            if (a.id < SimVoice.size()) {
                a.val = 0;
                // The synthesizer speaks one phrase at a time (Speech::speak holds its turn from
                // synthesis to the end of playback). The second worker therefore does not speak
                // over the first: it holds one more phrase, which is heard when the first ends,
                // instead of it being dropped. A third phrase while both are busy is dropped.
                if (!backgroundWorker1->IsBusy())
                    backgroundWorker1->RunWorkerAsync([this, a] { backgroundWorker1_DoWork(a); });
                else if (!backgroundWorker4->IsBusy())
                    backgroundWorker4->RunWorkerAsync([this, a] { backgroundWorker4_DoWork(a); });
            } else {
                console::write("SimVoice id out of range");
            }
            break;
    }
}

void Form1::parameter_command(panel::BytePort& port, panel::Clock& clock, uint8_t c) {
    const bool set = c == panel::protocol::kSetVariable;
    console::write(set ? "SimVarSet" : "SimEventSet");
    auto request = std::make_shared<ArgumentType2>(retrieve_value(port, clock, c));
    if (!request->handle) {
        if (set)
            console::write("SimVarset Retrieve value failed for SimVarSet: ", request->id);
        else
            console::write("SimEventset Retrieve value failed for SimEventSet: ", request->id);
        return;
    }
    if (set) {
        if (request->id >= SimRecSet.size())
            return;
        if (!backgroundWorker2->IsBusy())
            backgroundWorker2->RunWorkerAsync(
                [this, request] { backgroundWorker2_DoWork(request); });
    } else {
        if (request->id >= SimEvents.size())
            return;
        if (!backgroundWorker3->IsBusy())
            backgroundWorker3->RunWorkerAsync(
                [this, request] { backgroundWorker3_DoWork(request); });
    }
}

void Form1::play_sound_command(uint8_t k) {
    if (auto sound = SimSoundFiles.at(k)) {
        console::write("SimSound");
        sound->Play();
    } else {
        console::write("SimSound id out of range");
    }
}

void Form1::fire_event_command(uint8_t k) {
    if (k >= SimEvents.size())
        return;
    console::write("SimEvent ", k);
    auto request = std::make_shared<ArgumentType2>();
    request->id = k;
    if (!backgroundWorker3->IsBusy())
        backgroundWorker3->RunWorkerAsync([this, request] { backgroundWorker3_DoWork(request); });
}

// Variable poll; the reply goes out before any renewal work.
void Form1::poll_command(panel::BytePort& port, uint8_t i) {
    uint16_t word = 0;
    if (auto r = SimRecs.at(i)) {
        if (!r->active.exchange(true))
            resubscribe.fetch_add(1);
        word = r->get_data();
    }
    const auto reply = panel::poll_reply(i, word);
    try {
        port.Write(reply.data(), static_cast<int>(reply.size()));
    } catch (const std::exception&) {
        console::write("Sending data on the serialport failed.");
    }
    panel::throttle(resubscribe, oldsubscribe, startup, [this, &port] {
        update_SimVarGetsubscription();
        try {
            // polls sent during the renewal stay unanswered; a port closed meanwhile refuses
            port.DiscardInBuffer();
        } catch (const std::exception&) {
        }
    });
}

// ---- handshakes (receive thread) ----

ArgumentType Form1::retrieve_id(panel::BytePort& port, uint8_t c) {
    return panel::id_handshake(port, c);
}

ArgumentType2 Form1::retrieve_value(panel::BytePort& port, panel::Clock& clock, uint8_t c) {
    return panel::parameter_handshake(port, clock, c);
}

// ---- workers: each looks its record up when it runs; a list reloaded meanwhile may no longer
// hold the position, and the job then ends without effect ----

void Form1::backgroundWorker1_DoWork(ArgumentType request) {
    if (auto phrase = SimVoice.at(request.id))
        phrase->speak();
}

void Form1::backgroundWorker4_DoWork(ArgumentType request) {
    if (auto phrase = SimVoice.at(request.id))
        phrase->speak();
}

void Form1::backgroundWorker2_DoWork(std::shared_ptr<ArgumentType2> request) {
    if (!request || !request->handle)
        return;
    if (auto var = SimRecSet.at(request->id))
        var->fire(request->handle.get(), request->size);
}

void Form1::backgroundWorker3_DoWork(std::shared_ptr<ArgumentType2> request) {
    if (!request)
        return;
    auto event = SimEvents.at(request->id);
    if (!event)
        return;
    if (request->handle)
        event->fire(request->handle.get(), request->size);
    else
        event->fire(0.0f);
}
