#pragma once
// Small fakes of what a panel session reaches (panel/PanelServices.h): a list of variables with
// their words, counts of events, settable variables, sounds, phrases and stations, and a log of
// what the session asked for. Thread-safe: the workers call in from their own threads.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "panel/PanelServices.h"

namespace test_support {

class FakePanelServices final : public panel::VariableSlots,
                                public panel::SimulatorControls,
                                public panel::SoundControls,
                                public panel::RadioControls {
public:
    static constexpr size_t kVariables = 100;
    size_t events = 20, settables = 5, sounds = 3, phrases = 4, stations = 3;
    std::array<uint16_t, kVariables> words{};
    std::array<std::atomic<bool>, kVariables> active{};
    std::atomic<int> renewals{0};
    std::atomic<uint8_t> current{0};

    panel::PanelServices services() { return {*this, *this, *this, *this}; }

    // What the session asked for, as "name id [bytes]" lines.
    std::vector<std::string> asked() {
        std::lock_guard<std::mutex> g(mutex_);
        return asked_;
    }

    bool poll(uint8_t i, uint16_t& word, bool& first) override {
        if (i >= kVariables)
            return false;
        first = !active[i].exchange(true);
        word = words[i];
        return true;
    }
    void renew() override { ++renewals; }

    size_t event_count() override { return events; }
    size_t settable_count() override { return settables; }
    void fire_event(uint8_t id, const uint8_t* b, size_t n) override { note("event", id, b, n); }
    void set_variable(uint8_t id, const uint8_t* b, size_t n) override { note("set", id, b, n); }

    void play_sound(uint8_t k) override { note("sound", k); }
    void stop_sounds() override { note("sound stop", 0); }
    void sound_volume_up() override { note("sound up", 0); }
    void sound_volume_down() override { note("sound down", 0); }
    void set_sound_volume(int percent) override { note("sound volume", percent); }
    size_t phrase_count() override { return phrases; }
    void speak(uint8_t id) override { note("speak", id); }
    void voice_volume_up() override { note("voice up", 0); }
    void voice_volume_down() override { note("voice down", 0); }
    void set_voice_volume(int percent) override { note("voice volume", percent); }

    void stop() override { note("radio stop", 0); }
    void next() override { current = current + 1u >= stations ? 0 : current + 1; }
    void previous() override {
        current = static_cast<uint8_t>(current > 0 ? current - 1 : stations - 1);
    }
    void scan(bool on) override { note("radio scan", on); }
    void volume_up() override { note("radio up", 0); }
    void volume_down() override { note("radio down", 0); }
    void play_current() override { note("radio play", current); }
    void select(uint8_t id) override {
        if (id < stations)
            current = id;
    }

private:
    void note(const char* what, int id, const uint8_t* b = nullptr, size_t n = 0) {
        std::string line = std::string(what) + " " + std::to_string(id);
        for (size_t i = 0; b && i < n; ++i)
            line += " " + std::to_string(b[i]);
        std::lock_guard<std::mutex> g(mutex_);
        asked_.push_back(line);
    }
    std::mutex mutex_;
    std::vector<std::string> asked_;
};

}  // namespace test_support
