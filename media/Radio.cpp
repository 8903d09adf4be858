#include "media/Radio.h"

#include "app/Console.h"

uint8_t radio_next(uint8_t cur, int n) {
    return static_cast<int>(cur) >= n - 1 ? 0 : static_cast<uint8_t>(cur + 1);
}

uint8_t radio_previous(uint8_t cur, int n) {
    return cur > 0 ? static_cast<uint8_t>(cur - 1) : static_cast<uint8_t>(n - 1);
}

namespace {
void play(const SharedList<SimRadio>::Snapshot& stations, uint8_t k) {
    if (k < stations->size())
        (*stations)[k]->Play();
}
}  // namespace

void Radio::stop() {
    SimRadio::Stop();
}

void Radio::next() {
    auto stations = stations_.snapshot();
    current = radio_next(current, static_cast<int>(stations->size()));
    play(stations, current);
}

void Radio::previous() {
    auto stations = stations_.snapshot();
    current = radio_previous(current, static_cast<int>(stations->size()));
    play(stations, current);
}

void Radio::scan(bool on) {
    scanning = on;
    console::write(on ? "Scanning Stations started" : "Scanning Stations stopped");
}

void Radio::volume_up() {
    console::write("Volume UP");
    SimRadio::VolumeUp();
    auto stations = stations_.snapshot();
    const uint8_t cur = current;
    if (SimRadio::getvolume() > kStartVolume && !SimRadio::playing && cur < stations->size()) {
        play(stations, cur);
        console::write("Starting Radio------------------------");
    }
}

void Radio::volume_down() {
    SimRadio::VolumeDown();
    console::write("Volume DOWN");
    if (SimRadio::getvolume() < kStopVolume && SimRadio::playing && stations_.size() > 0) {
        SimRadio::Stop();
        console::write("Stopping Radio-------------------------");
        SimRadio::setvolume(100);
    }
}

void Radio::play_current() {
    auto stations = stations_.snapshot();
    const uint8_t cur = current;
    if (cur < stations->size()) {
        play(stations, cur);
        console::write("Play Current Song");
    }
}

void Radio::select(uint8_t id) {
    auto stations = stations_.snapshot();
    if (id < stations->size()) {
        play(stations, id);
        current = id;
    }
}

void Radio::scan_step() {
    if (!scanning)
        return;
    auto stations = stations_.snapshot();
    const int n = static_cast<int>(stations->size());
    current = radio_next(current, n);
    if (current != 0)  // a wrap to the first station goes without its line
        console::write("Scanning Stations-> ", (*stations)[current]->station);
    const uint8_t now = current;
    if (now < n) {
        (*stations)[now]->Play();
        console::write("Scan is playing --> ", now);
    }
}
