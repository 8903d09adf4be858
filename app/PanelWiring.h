#pragma once
// The services a panel session reaches, over the window's lists, its read subscription, the
// players and the radio. One per window; every session of the window shares it.

#include "panel/PanelServices.h"

class Form1;

class PanelWiring final : public panel::VariableSlots,
                          public panel::SimulatorControls,
                          public panel::SoundControls,
                          public panel::RadioControls {
public:
    explicit PanelWiring(Form1& form) : form_(form) {}
    panel::PanelServices services() { return {*this, *this, *this, *this}; }

    bool poll(uint8_t i, uint16_t& word, bool& first) override;
    void renew() override;

    size_t event_count() override;
    size_t settable_count() override;
    void fire_event(uint8_t id, const uint8_t* bytes, size_t size) override;
    void set_variable(uint8_t id, const uint8_t* bytes, size_t size) override;

    void play_sound(uint8_t k) override;
    void stop_sounds() override;
    void sound_volume_up() override;
    void sound_volume_down() override;
    void set_sound_volume(int percent) override;
    size_t phrase_count() override;
    void speak(uint8_t id) override;
    void voice_volume_up() override;
    void voice_volume_down() override;
    void set_voice_volume(int percent) override;

    void stop() override;
    void next() override;
    void previous() override;
    void scan(bool on) override;
    void volume_up() override;
    void volume_down() override;
    void play_current() override;
    void select(uint8_t id) override;

private:
    Form1& form_;
};
