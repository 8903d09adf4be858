#pragma once
// The radio as the panel and the scan timer drive it: the loaded stations, the current one,
// scanning, stepping with wrap-around and the volume policy. All stations share SimRadio's one
// player. Any thread may call it; current and scanning are atomics.

#include <atomic>
#include <cstdint>

#include "app/SharedList.h"
#include "media/SimRadio.h"

class Radio {
public:
    explicit Radio(const SharedList<SimRadio>& stations) : stations_(stations) {}

    std::atomic<uint8_t> current{0};
    std::atomic<bool> scanning{false};

    void stop();
    void next();
    void previous();
    void scan(bool on);
    void volume_up();
    void volume_down();
    void play_current();
    // Plays station id and makes it the current one when the list holds it.
    void select(uint8_t id);
    // One step of a scan (the scan timer): the next station, wrapping to the first.
    void scan_step();

    // Turning the volume up past kStartVolume starts a silent radio; turning it down below
    // kStopVolume stops a playing one and leaves the volume at full for the next start, so a
    // panel with only volume buttons can switch the radio on and off.
    static constexpr int kStartVolume = 10;
    static constexpr int kStopVolume = 10;

private:
    const SharedList<SimRadio>& stations_;
};

// Stepping with wrap-around over n stations (n may be 0).
uint8_t radio_next(uint8_t cur, int n);
uint8_t radio_previous(uint8_t cur, int n);
